#include "core/transfer/transfer.h"

#include "core/fs/safe_file.h"
#include "core/text/cp932.h"
#include "core/text/plain_text.h"
#include "core/transfer/csv_format.h"
#include "core/transfer/keepass_xml.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace transfer {
namespace {

// The offset of the first byte that does not belong to a well-formed UTF-8 character
// (overlong forms, surrogates and code points past U+10FFFF are not), or nothing.
std::optional<std::size_t> firstNonUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // the range of the second byte
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (i + length > text.size()) {
            return i;
        }
        for (std::size_t j = 1; j < length; ++j) {
            const auto c = static_cast<unsigned char>(text[i + j]);
            if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF)) {
                return i;
            }
        }
        i += length;
    }
    return std::nullopt;
}

// The length of the UTF-8 character that starts at text[i] (the text is valid UTF-8).
std::size_t characterLength(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

std::string codePoint(std::string_view character) {
    auto b = static_cast<unsigned char>(character[0]);
    char32_t c = character.size() == 1 ? b : b & (0x7F >> character.size());
    for (std::size_t j = 1; j < character.size(); ++j) {
        c = (c << 6) | (static_cast<unsigned char>(character[j]) & 0x3F);
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// Every line break made LF: CR LF and a lone CR alike, in place.
void lfBreaks(std::string& text) {
    std::size_t out = text.find('\r');
    if (out == std::string::npos) {
        return;
    }
    for (std::size_t i = out; i < text.size(); ++i) {
        if (text[i] != '\r') {
            text[out++] = text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            text[out++] = '\n';
        }
    }
    text.resize(out);
}

// The bytes of a file in pieces of up to kPiece bytes, each ending at the boundary of a UTF-8
// character but the last.
class Pieces {
  public:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    explicit Pieces(const ReadBytes& read) : read_(read), buffer_(kPiece, '\0') {}

    // The next piece; empty at the end.
    std::string_view next() {
        std::memmove(buffer_.data(), buffer_.data() + cut_, kept_);
        std::size_t have = kept_;
        while (!ended_ && have < buffer_.size()) {
            const std::size_t n = read_(buffer_.data() + have, buffer_.size() - have);
            ended_ = n == 0;
            have += n;
        }
        cut_ = ended_ ? have : characterStart(have);
        kept_ = have - cut_;
        return {buffer_.data(), cut_};
    }

  private:
    // Where the character cut off at the end of the first `have` bytes begins; `have` when
    // none is.
    std::size_t characterStart(std::size_t have) const {
        std::size_t p = have;
        while (p > 0 && have - p < 3 &&
               (static_cast<unsigned char>(buffer_[p - 1]) & 0xC0) == 0x80) {
            --p;
        }
        if (p == 0) {
            return have;
        }
        const auto lead = static_cast<unsigned char>(buffer_[p - 1]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return have - (p - 1) < length ? p - 1 : have;
    }

    const ReadBytes& read_;
    std::string buffer_;
    std::size_t cut_ = 0;   // the end of the piece given last
    std::size_t kept_ = 0;  // the bytes after it, the start of the next
    bool ended_ = false;
};

// Refuses text that is not UTF-8, piece after piece, naming the line of the first bad byte.
class Utf8Check {
  public:
    void operator()(std::string_view piece) {
        if (const auto bad = firstNonUtf8(piece)) {
            const auto before = piece.substr(0, *bad);
            const auto line =
                lines_ + 1 +
                static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
            throw TransferError("このファイルは UTF-8 のテキストではないため、読み込めません（" +
                                std::to_string(line) +
                                " 行目に UTF-8 でないバイトがあります）。Shift-JIS "
                                "などで保存したものなら、UTF-8 で保存し直してください。");
        }
        lines_ += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    }

  private:
    std::size_t lines_ = 0;
};

// A text in CP932, or where the first character that CP932 lacks or keeps only as another
// one starts.
struct Cp932Text {
    std::string cp932;
    std::optional<std::size_t> bad;
};

// Converts a UTF-8 text to CP932 and back, each run of non-ASCII characters up to kRun bytes
// at a time: ASCII is the same in both, and nothing is converted whole, so that the text,
// its CP932 and little more are all the memory it takes.
Cp932Text inCp932(std::string_view text) {
    constexpr std::size_t kRun = std::size_t{64} << 10;
    Cp932Text out;
    out.cp932.reserve(text.size());
    std::optional<text::Converter> to;
    std::optional<text::Converter> back;
    std::string converted;
    std::string again;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) {
            ++end;
        }
        out.cp932.append(text.substr(at, end - at));
        at = end;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80 &&
               end - at < kRun) {
            end += characterLength(text, end);
        }
        if (end == at) {
            break;
        }
        if (!to) {
            to.emplace(text::Encoding::Utf8, text::Encoding::Cp932);
            back.emplace(text::Encoding::Cp932, text::Encoding::Utf8);
        }
        const std::string_view run = text.substr(at, end - at);
        converted.clear();
        const std::size_t taken = to->convertPrefix(run, converted);
        again.clear();
        back->convertPrefix(converted, again);
        // A character that does not come back as itself: where the first one that differs
        // starts.
        const std::string_view done = run.substr(0, taken);
        std::size_t differs = static_cast<std::size_t>(
            std::mismatch(done.begin(), done.end(), again.begin(), again.end()).first -
            done.begin());
        if (differs < taken) {
            while (differs > 0 && (static_cast<unsigned char>(run[differs]) & 0xC0) == 0x80) {
                --differs;
            }
            out.bad = at + differs;
            return out;
        }
        if (taken < run.size()) {
            out.bad = at + taken;
            return out;
        }
        out.cp932 += converted;
        at = end;
    }
    return out;
}

std::string entryName(std::size_t index, const Utf8Entry& entry) {
    return std::to_string(index + 1) + " 件目の項目「" +
           (entry.Name.empty() ? "（名前なし）" : quotedField(entry.Name)) + "」";
}

TransferError changedWhileRead(const std::filesystem::path& file) {
    return TransferError("ファイル \"" + file.string() +
                         "\" は、読み込んでいる間に大きさか更新日時が変わりました。ほかのプログラ"
                         "ムがまだ書き込んでいるなら、書き終わってから読み込み直してください。何"
                         "も読み込みませんでした。");
}

}  // namespace

std::string fieldLabel(int k) {
    static const char* const labels[] = {"名前", "ログイン ID", "パスワード", "URL", "備考"};
    return labels[k - 1];
}

std::vector<Utf8Entry> exportEntries(const book::RecordBook& table) {
    std::vector<Utf8Entry> entries;
    for (int s = book::kFirstSlot; s <= book::kLastSlot; ++s) {
        if (table[s].empty()) {
            continue;
        }
        Utf8Entry entry;
        bool canonical = true;
        for (int k = 1; k <= book::kFieldCount; ++k) {
            auto text =
                text::convertedText(table[s].field(k), text::Encoding::Cp932, text::Encoding::Utf8);
            if (!text) {
                throw TransferError(
                    "スロット " + std::to_string(s) + " の「" + fieldLabel(k) +
                    "」に Shift-JIS (CP932) の文字でないバイトがあるため、書き出せません。");
            }
            // A second code of a character (8790 for ≒) comes back as the first (81E0).
            canonical = canonical && inCp932(*text).cp932 == table[s].field(k);
            entry.field(k) = std::move(*text);
        }
        if (!canonical) {
            entry.recordBytes = table[s];
        }
        if (entry.Name.empty()) {
            entry.Name = "スロット " + std::to_string(s);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string exportBytes(const std::vector<Utf8Entry>& entries, Format format) {
    return format == Format::KeePassXml ? keePassXmlBytes(entries) : csvBytes(entries);
}

ExportTarget exportTarget(std::string name, Format chosen) {
    const auto slash = name.rfind('/');
    const std::string_view file =
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        name += chosen == Format::KeePassXml ? ".xml" : ".csv";
        return {std::move(name), chosen};
    }
    const std::string extension = text::asciiLowered(file.substr(dot + 1));
    const Format format = extension == "xml"   ? Format::KeePassXml
                          : extension == "csv" ? Format::Csv
                                               : chosen;
    return {std::move(name), format};
}

void writeExportFile(const std::filesystem::path& file, std::string_view bytes) {
    // Every password in clear text: for its owner's eyes only, a file it replaces too.
    fs::AtomicWriter writer(file, S_IRUSR | S_IWUSR, fs::kLockWait, fs::Permissions::OwnerOnly);
    writer.write(bytes);
    writer.commit();
}

std::string quotedField(std::string_view utf8) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t shown = 0; at < utf8.size() && shown < kQuotedCharacters; ++shown) {
        const auto b = static_cast<unsigned char>(utf8[at]);
        // Not necessarily UTF-8: a byte that cannot start a character counts as one.
        const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const std::string_view character = utf8.substr(at, length);
        out += b < 0x20 || b == 0x7F ? std::string_view("\uFFFD") : character;
        at += character.size();
    }
    if (at < utf8.size()) {
        out += "…";
    }
    return out;
}

TransferError moreEntriesThan(std::size_t room) {
    return TransferError("このファイルには項目が " + std::to_string(room + 1) +
                         " 件以上ありますが、空いているスロットは " + std::to_string(room) +
                         " 個しかありません。何も読み込みませんでした。");
}

std::vector<Utf8Entry> readEntries(const ReadBytes& read, std::size_t room, std::uint64_t size) {
    Pieces pieces(read);
    std::string_view piece = pieces.next();
    if (piece.starts_with(text::kUtf16LittleEndianMark) ||
        piece.starts_with(text::kUtf16BigEndianMark)) {
        throw TransferError(
            "このファイルは UTF-16 で書かれているため、読み込めません。UTF-8 "
            "で保存したファイルを選んでください。");
    }
    piece = text::withoutUtf8Mark(piece);
    Utf8Check check;
    // Until the first byte that is not blank, the format is not known.
    constexpr std::string_view kBlanks = " \t\r\n";
    std::string blank;
    while (!piece.empty() && piece.find_first_not_of(kBlanks) == std::string_view::npos) {
        blank += piece;
        piece = pieces.next();
    }
    std::vector<Utf8Entry> entries;
    if (!piece.empty() && piece[piece.find_first_not_of(kBlanks)] == '<') {
        // The XML reader needs the whole text.  A NUL written out would end pugixml's text
        // where it stands: it goes in as the reference that stands for it, and is refused
        // as any control character is.
        std::string xml;
        xml.reserve(static_cast<std::size_t>(std::min(size, kLargestImport)));
        for (; !piece.empty(); piece = pieces.next()) {
            check(piece);
            for (std::size_t nul; (nul = piece.find('\0')) != std::string_view::npos;) {
                xml.append(piece.substr(0, nul)).append("&#0;");
                piece.remove_prefix(nul + 1);
            }
            xml += piece;
        }
        entries = readKeePassXml(std::move(xml), room);
    } else {
        CsvReader csv(room);
        csv.read(blank);
        blank = std::string();
        for (; !piece.empty(); piece = pieces.next()) {
            check(piece);
            csv.read(piece);
        }
        entries = csv.finish();
    }
    for (auto& entry : entries) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            lfBreaks(entry.field(k));
        }
    }
    return entries;
}

std::vector<Utf8Entry> readEntries(std::string_view bytes, std::size_t room) {
    return readEntries(
        [&bytes](char* buffer, std::size_t size) {
            const std::size_t n = std::min(size, bytes.size());
            std::memcpy(buffer, bytes.data(), n);
            bytes.remove_prefix(n);
            return n;
        },
        room, bytes.size());
}

std::vector<Utf8Entry> readImportFile(fs::FileReader& reader, std::size_t room) {
    if (reader.size() > kLargestImport) {
        throw TransferError("このファイルは大きすぎるため、読み込めません（" +
                            std::to_string(kLargestImport >> 20) + " MiB まで）。");
    }
    std::vector<Utf8Entry> entries;
    try {
        entries = readEntries(
            [&reader](char* buffer, std::size_t size) { return reader.read(buffer, size); }, room,
            reader.remaining());
    } catch (const TransferError&) {
        // A file cut off in the middle of its writing is malformed, most likely: the cause
        // to tell is the change.
        if (reader.changedSinceOpened()) {
            throw changedWhileRead(reader.path());
        }
        throw;
    }
    if (reader.changedSinceOpened()) {
        throw changedWhileRead(reader.path());
    }
    return entries;
}

std::vector<Utf8Entry> readImportFile(const std::filesystem::path& file, std::size_t room) {
    fs::FileReader reader(file);
    return readImportFile(reader, room);
}

std::vector<book::PWcollection> toSlots(const std::vector<Utf8Entry>& entries) {
    std::vector<book::PWcollection> slots;
    slots.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& kept = entries[i].recordBytes;
        book::PWcollection slot;
        for (int k = 1; k <= book::kFieldCount; ++k) {
            const std::string& text = entries[i].field(k);
            const auto where = [&] {
                return entryName(i, entries[i]) + "の「" + fieldLabel(k) + "」";
            };
            for (char c : text) {
                if (c == '\n' && k != book::kFieldCount) {
                    throw TransferError(where() +
                                        "に改行があるため、読み込めません。改行を含められるのは備考"
                                        "だけです。何も読み込みませんでした。");
                }
                if (text::isStrayControl(c)) {
                    throw TransferError(where() + "に制御文字 (" + codePoint(std::string(1, c)) +
                                        ") があるため、読み込めません。何も読み込みませんでした。");
                }
            }
            // The slot's own bytes, while the text is still theirs: the characters are the
            // same, their codes need not be.
            if (kept && text::convertedText(kept->field(k), text::Encoding::Cp932,
                                            text::Encoding::Utf8) == text) {
                slot.field(k) = kept->field(k);
                continue;
            }
            // A character that CP932 holds only as another one (U+00A5 YEN SIGN becomes
            // the backslash 5C, U+2212 MINUS SIGN the full-width hyphen-minus) would not come
            // back as itself: a password with it would no longer be the same password.
            auto cp932 = inCp932(text);
            if (cp932.bad) {
                const auto character =
                    std::string_view(text).substr(*cp932.bad, characterLength(text, *cp932.bad));
                throw TransferError(where() + "にある文字「" + std::string(character) + "」(" +
                                    codePoint(character) +
                                    ") は Shift-JIS (CP932) "
                                    "にないため、読み込めません。何も読み込みませんでした。");
            }
            slot.field(k) = std::move(cp932.cp932);
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

std::string importedMessage(const std::vector<int>& slots) {
    std::string list;
    for (std::size_t i = 0; i < slots.size();) {
        std::size_t j = i;
        while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) {
            ++j;
        }
        list += (list.empty() ? "" : "、") + std::to_string(slots[i]);
        if (j > i) {
            list += "〜" + std::to_string(slots[j]);
        }
        i = j + 1;
    }
    return std::to_string(slots.size()) + " 件の項目をスロット " + list + " に読み込みました。";
}

}  // namespace transfer
