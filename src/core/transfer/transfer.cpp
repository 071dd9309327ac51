#include "core/transfer/transfer.h"

#include "core/fs/safe_file.h"
#include "core/text/cp932.h"
#include "core/text/plain_text.h"
#include "core/text/utf8.h"
#include "core/transfer/csv_format.h"
#include "core/transfer/keepass_xml.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

namespace transfer {
namespace {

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
        if (const auto bad = text::firstNonUtf8(piece)) {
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
            end += text::characterLength(static_cast<unsigned char>(text[end]));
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
    if (format == Format::Kdbx) {
        throw std::invalid_argument("exportBytes: a KeePass database needs its password");
    }
    return format == Format::KeePassXml ? keePassXmlBytes(entries) : csvBytes(entries);
}

ExportTarget exportTarget(std::string name, Format chosen) {
    const auto slash = name.rfind('/');
    const std::string_view file =
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        name += chosen == Format::KeePassXml ? ".xml" : chosen == Format::Csv ? ".csv" : ".kdbx";
        return {std::move(name), chosen};
    }
    const std::string extension = text::asciiLowered(file.substr(dot + 1));
    const Format format = extension == "xml"    ? Format::KeePassXml
                          : extension == "csv"  ? Format::Csv
                          : extension == "kdbx" ? Format::Kdbx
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

MoreEntriesError::MoreEntriesError(std::size_t room)
    : TransferError("このファイルには項目が " + std::to_string(room + 1) +
                    " 件以上ありますが、空いているスロットは " + std::to_string(room) +
                    " 個しかありません。何も読み込みませんでした。"),
      room_(room) {}

MoreEntriesError moreEntriesThan(std::size_t room) {
    return MoreEntriesError(room);
}

TransferError tooManyEntries() {
    return TransferError("このファイルには項目が " + std::to_string(kMostImportEntries) +
                         " 件より多くあります。1 つのファイルから読み込めるのは " +
                         std::to_string(kMostImportEntries) +
                         " 件までです。何も読み込みませんでした。");
}

namespace {

// The entries of an export file with their groups, and whether it was XML.
struct ReadFile {
    std::vector<KeePassEntry> entries;
    bool xml = false;
};

ReadFile readFile(const ReadBytes& read, std::size_t room, std::uint64_t size) {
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
    ReadFile file;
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
        file.entries = readGroupedKeePassXml(std::move(xml), room);
        file.xml = true;
    } else {
        CsvReader csv(room);
        csv.read(blank);
        blank = std::string();
        for (; !piece.empty(); piece = pieces.next()) {
            check(piece);
            csv.read(piece);
        }
        file.entries = csv.finishGrouped();
    }
    for (auto& found : file.entries) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            text::lfBreaks(found.entry.field(k));
        }
    }
    return file;
}

// Reads a file to import with read (from reader, after the bytes of start that were read from
// it already), refusing one that changed meanwhile.
template <class Read>
auto readChecked(fs::FileReader& reader, const Read& read, std::string_view start = {}) {
    if (reader.size() > kLargestImport) {
        throw TransferError("このファイルは大きすぎるため、読み込めません（" +
                            std::to_string(kLargestImport >> 20) + " MiB まで）。");
    }
    try {
        auto entries = read(
            [&reader, &start](char* buffer, std::size_t size) {
                if (!start.empty()) {
                    const std::size_t n = std::min(size, start.size());
                    std::memcpy(buffer, start.data(), n);
                    start.remove_prefix(n);
                    return n;
                }
                return reader.read(buffer, size);
            },
            start.size() + reader.remaining());
        if (reader.changedSinceOpened()) {
            throw changedWhileRead(reader.path());
        }
        return entries;
    } catch (const TransferError&) {
        // A file cut off in the middle of its writing is malformed, most likely: the cause
        // to tell is the change.
        if (reader.changedSinceOpened()) {
            throw changedWhileRead(reader.path());
        }
        throw;
    }
}

}  // namespace

std::vector<Utf8Entry> readEntries(const ReadBytes& read, std::size_t room, std::uint64_t size) {
    ReadFile file = readFile(read, room, size);
    std::vector<Utf8Entry> entries;
    entries.reserve(file.entries.size());
    for (auto& found : file.entries) {
        // KeePass XML's recycle bin stays out; CSV brings every row.
        if (!(file.xml && found.inRecycleBin)) {
            entries.push_back(std::move(found.entry));
        }
    }
    return entries;
}

std::vector<KeePassEntry> readGroupedEntries(const ReadBytes& read, std::size_t room,
                                             std::uint64_t size) {
    return readFile(read, room, size).entries;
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
    return readChecked(reader, [room](const ReadBytes& read, std::uint64_t size) {
        return readEntries(read, room, size);
    });
}

std::vector<KeePassEntry> readGroupedImportFile(fs::FileReader& reader, std::size_t room,
                                                std::string_view start) {
    return readChecked(
        reader,
        [room](const ReadBytes& read, std::uint64_t size) {
            return readGroupedEntries(read, room, size);
        },
        start);
}

std::string readWholeImportFile(fs::FileReader& reader, std::string start) {
    return readChecked(reader, [&start](const ReadBytes& read, std::uint64_t rest) {
        // What remains is at most kLargestImport bytes here.
        std::string whole = std::move(start);
        std::size_t at = whole.size();
        whole.resize(at + static_cast<std::size_t>(rest));
        for (std::size_t n;
             at < whole.size() && (n = read(whole.data() + at, whole.size() - at)) > 0;) {
            at += n;
        }
        whole.resize(at);
        return whole;
    });
}

std::vector<Utf8Entry> readImportFile(const std::filesystem::path& file, std::size_t room) {
    fs::FileReader reader(file);
    return readImportFile(reader, room);
}

namespace {

// Why a text cannot be stored in a slot, and where.
struct FieldProblem {
    enum class Kind { LineBreak, Control, NotCp932 } kind;
    std::size_t at;  // the byte of the text where the character starts
};

// The bytes of field k of the entry in its slot, or the first thing that keeps it out.
std::variant<std::string, FieldProblem> slotField(const Utf8Entry& entry, int k) {
    const std::string& text = entry.field(k);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && k != book::kFieldCount) {
            return FieldProblem{FieldProblem::Kind::LineBreak, i};
        }
        if (text::isStrayControl(text[i])) {
            return FieldProblem{FieldProblem::Kind::Control, i};
        }
    }
    // The slot's own bytes, while the text is still theirs: the characters are the same,
    // their codes need not be.
    const auto& kept = entry.recordBytes;
    if (kept &&
        text::convertedText(kept->field(k), text::Encoding::Cp932, text::Encoding::Utf8) == text) {
        return kept->field(k);
    }
    // A character that CP932 holds only as another one (U+00A5 YEN SIGN becomes the
    // backslash 5C, U+2212 MINUS SIGN the full-width hyphen-minus) would not come back as
    // itself: a password with it would no longer be the same password.
    auto cp932 = inCp932(text);
    if (cp932.bad) {
        return FieldProblem{FieldProblem::Kind::NotCp932, *cp932.bad};
    }
    return std::move(cp932.cp932);
}

}  // namespace

std::optional<std::string> storedField(const Utf8Entry& entry, int k) {
    auto field = slotField(entry, k);
    if (auto* bytes = std::get_if<std::string>(&field)) {
        return std::move(*bytes);
    }
    return std::nullopt;
}

std::vector<book::PWcollection> toSlots(const std::vector<Utf8Entry>& entries) {
    std::vector<book::PWcollection> slots;
    slots.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        book::PWcollection slot;
        for (int k = 1; k <= book::kFieldCount; ++k) {
            auto field = slotField(entries[i], k);
            if (auto* bytes = std::get_if<std::string>(&field)) {
                slot.field(k) = std::move(*bytes);
                continue;
            }
            const auto problem = std::get<FieldProblem>(field);
            const std::string& text = entries[i].field(k);
            const std::string where = entryName(i, entries[i]) + "の「" + fieldLabel(k) + "」";
            switch (problem.kind) {
                case FieldProblem::Kind::LineBreak:
                    throw TransferError(where +
                                        "に改行があるため、読み込めません。改行を含められるのは備考"
                                        "だけです。何も読み込みませんでした。");
                case FieldProblem::Kind::Control:
                    throw TransferError(where + "に制御文字 (" +
                                        text::codePointName(std::string(1, text[problem.at])) +
                                        ") があるため、読み込めません。何も読み込みませんでした。");
                case FieldProblem::Kind::NotCp932: {
                    const auto character = std::string_view(text).substr(
                        problem.at,
                        text::characterLength(static_cast<unsigned char>(text[problem.at])));
                    throw TransferError(where + "にある文字「" + std::string(character) + "」(" +
                                        text::codePointName(character) +
                                        ") は Shift-JIS (CP932) "
                                        "にないため、読み込めません。何も読み込みませんでした。");
                }
            }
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
