#include "qt/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace qt {
namespace {

constexpr char16_t kEscapeBase = 0xF700;  // U+F780..U+F7FF stand for undecodable bytes 0x80..0xFF

// One iconv conversion descriptor, closed when it goes out of scope.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv cannot convert between CP932 and UTF-8");
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much of in as it can, appending to out.  Returns the bytes consumed;
    // stops early at the first sequence it cannot convert.
    std::size_t convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[4096];
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                break;
            }
        }
        return in.size() - left;
    }

  private:
    iconv_t cd_;
};

}  // namespace

QString decodeCp932(std::string_view bytes) {
    if (bytes.empty()) {
        return {};  // without opening iconv, which loads its CP932 module: empty fields at start
    }
    Iconv cd("UTF-8", "CP932");
    std::string utf8;
    utf8.reserve(bytes.size() * 3 / 2);
    QString text;
    while (!bytes.empty()) {
        const std::size_t done = cd.convert(bytes, utf8);
        bytes.remove_prefix(done);
        if (bytes.empty()) {
            break;
        }
        // An invalid or cut-off sequence: keep its first byte as an escape and go on after it.
        text += QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        utf8.clear();
        text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0])));
        bytes.remove_prefix(1);
    }
    text += QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return text;
}

std::optional<std::string> encodeCp932(const QString& text) {
    if (text.isEmpty()) {
        return std::string();
    }
    Iconv cd("CP932", "UTF-8");
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end <= runStart) {
            return true;
        }
        const QByteArray utf8 = text.mid(runStart, end - runStart).toUtf8();
        const std::string_view in(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        return cd.convert(in, out) == in.size();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            if (!flush(i)) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(c - kEscapeBase));
            runStart = i + 1;
        }
    }
    if (!flush(text.size())) {
        return std::nullopt;
    }
    return out;
}

bool fitsCp932(const QString& text, std::size_t maxBytes) {
    const auto bytes = encodeCp932(text);
    return bytes && bytes->size() <= maxBytes;
}

}  // namespace qt
