#include "core/transfer/transfer.h"

#include "core/os/safe_file.h"
#include "core/text/cp932.h"
#include "core/text/plain_text.h"
#include "core/transfer/csv_format.h"
#include "core/transfer/keepass_xml.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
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

// Every line break made LF: CR LF and a lone CR alike.
void lfBreaks(std::string& text) {
    if (text.find('\r') == std::string::npos) {
        return;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            out.push_back('\n');
        }
    }
    text = std::move(out);
}

std::string entryName(std::size_t index, const Utf8Entry& entry) {
    return std::to_string(index + 1) + " 件目の項目「" +
           (entry.Name.empty() ? "（名前なし）" : entry.Name) + "」";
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
        for (int k = 1; k <= book::kFieldCount; ++k) {
            auto text =
                text::convertedText(table[s].field(k), text::Encoding::Cp932, text::Encoding::Utf8);
            if (!text) {
                throw TransferError(
                    "スロット " + std::to_string(s) + " の「" + fieldLabel(k) +
                    "」に Shift-JIS (CP932) の文字でないバイトがあるため、書き出せません。");
            }
            entry.field(k) = std::move(*text);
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
    os::AtomicWriter writer(file, S_IRUSR | S_IWUSR, os::kLockWait, os::Permissions::OwnerOnly);
    writer.write(bytes);
    writer.commit();
}

std::string readImportFile(const std::filesystem::path& file) {
    os::FileReader reader(file);
    if (reader.size() > kLargestImport) {
        throw TransferError("このファイルは大きすぎるため、読み込めません（" +
                            std::to_string(kLargestImport >> 20) + " MiB まで）。");
    }
    std::string bytes(static_cast<std::size_t>(reader.size()), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = reader.read(bytes.data() + done, bytes.size() - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

std::vector<Utf8Entry> readEntries(std::string_view bytes) {
    if (bytes.starts_with(text::kUtf16LittleEndianMark) ||
        bytes.starts_with(text::kUtf16BigEndianMark)) {
        throw TransferError(
            "このファイルは UTF-16 で書かれているため、読み込めません。UTF-8 "
            "で保存したファイルを選んでください。");
    }
    bytes = text::withoutUtf8Mark(bytes);
    if (const auto bad = firstNonUtf8(bytes)) {
        const auto line =
            1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*bad), '\n');
        throw TransferError("このファイルは UTF-8 のテキストではないため、読み込めません（" +
                            std::to_string(line) +
                            " 行目に UTF-8 でないバイトがあります）。Shift-JIS "
                            "などで保存したものなら、UTF-8 で保存し直してください。");
    }
    const auto start = bytes.find_first_not_of(" \t\r\n");
    auto entries = start != std::string_view::npos && bytes[start] == '<' ? readKeePassXml(bytes)
                                                                          : readCsv(bytes);
    for (auto& entry : entries) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            lfBreaks(entry.field(k));
        }
    }
    return entries;
}

std::vector<book::PWcollection> toSlots(const std::vector<Utf8Entry>& entries) {
    std::vector<book::PWcollection> slots;
    slots.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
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
                    throw TransferError(
                        where() +
                        "に制御文字があるため、読み込めません。何も読み込みませんでした。");
                }
            }
            // A character that CP932 holds only as another one (U+00A5 YEN SIGN becomes
            // the backslash 5C, U+2212 MINUS SIGN the full-width hyphen-minus) would not come
            // back as itself: a password with it would no longer be the same password.
            auto cp932 = text::convertedText(text, text::Encoding::Utf8, text::Encoding::Cp932);
            const auto back =
                cp932 ? text::convertedText(*cp932, text::Encoding::Cp932, text::Encoding::Utf8)
                      : std::nullopt;
            if (!back || *back != text) {
                for (std::size_t at = 0; at < text.size(); at += characterLength(text, at)) {
                    const auto character =
                        std::string_view(text).substr(at, characterLength(text, at));
                    const auto code =
                        text::convertedText(character, text::Encoding::Utf8, text::Encoding::Cp932);
                    const auto again = code ? text::convertedText(*code, text::Encoding::Cp932,
                                                                  text::Encoding::Utf8)
                                            : std::nullopt;
                    if (!again || *again != character) {
                        throw TransferError(
                            where() + "にある文字「" + std::string(character) + "」(" +
                            codePoint(character) +
                            ") は Shift-JIS (CP932) "
                            "にないため、読み込めません。何も読み込みませんでした。");
                    }
                }
                throw TransferError(
                    where() +
                    "は Shift-JIS (CP932) "
                    "に変換できないため、読み込めません。何も読み込みませんでした。");
            }
            slot.field(k) = std::move(*cp932);
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

std::vector<int> emptySlots(const book::RecordBook& table) {
    std::vector<int> slots;
    for (int s = book::kFirstSlot; s <= book::kLastSlot; ++s) {
        if (table[s].empty()) {
            slots.push_back(s);
        }
    }
    return slots;
}

std::vector<int> fillEmptySlots(book::RecordBook& table,
                                const std::vector<book::PWcollection>& entries) {
    if (entries.empty()) {
        throw TransferError("このファイルには読み込める項目がありません。");
    }
    auto slots = emptySlots(table);
    if (entries.size() > slots.size()) {
        throw TransferError("このファイルには項目が " + std::to_string(entries.size()) +
                            " 件ありますが、空いているスロットは " + std::to_string(slots.size()) +
                            " 個しかありません。何も読み込みませんでした。");
    }
    slots.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table[slots[i]] = entries[i];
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
