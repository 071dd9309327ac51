#include "core/transfer/csv_format.h"

#include "core/text/plain_text.h"
#include "core/transfer/libraries.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace transfer {
namespace {

// A known header: the columns that recognise it, and the columns of the five fields (by
// name, so that added or moved columns do not matter).  nullptr: the field has no column;
// a name without a column is made from the address.  The column of the entry's group, if the
// layout has one, and whether its paths begin with the root group (KeePassXC's), whose
// recycle bin lies directly below it.
struct Layout {
    std::vector<const char*> required;
    std::array<const char*, book::kFieldCount> fields;  // Name, Login, PW, URL, Memo
    const char* group = nullptr;
    bool pathsFromRoot = false;
};

const std::array<Layout, 4> kLayouts = {{
    // KeePassXC
    {{"group", "title", "username", "password", "url", "notes"},
     {"title", "username", "password", "url", "notes"},
     "group",
     true},
    // Bitwarden
    {{"folder", "type", "name", "notes", "login_uri", "login_username", "login_password"},
     {"name", "login_username", "login_password", "login_uri", "notes"},
     "folder"},
    // Firefox
    {{"url", "username", "password", "httprealm"},
     {nullptr, "username", "password", "url", nullptr}},
    // Chrome and Edge, and this program
    {{"name", "url", "username", "password"}, {"name", "username", "password", "url", "note"}},
}};

const char* const kKnownHeaders =
    "読み込めるのは、次の見出し行で始まる CSV ファイルです。\n"
    "KeePassXC: \"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",…\n"
    "Chrome・Edge: name,url,username,password,note\n"
    "Firefox: url,username,password,httpRealm,…\n"
    "Bitwarden: folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
    "login_password,login_totp";

// The columns of a header: each field's, then the group's; -1 for none.
using Columns = std::array<int, book::kFieldCount + 1>;
constexpr std::size_t kGroupColumn = book::kFieldCount;

// The columns of this header, or nothing when the header is not the layout's.
std::optional<Columns> columnsOf(const Layout& layout, const std::vector<std::string>& header) {
    const auto find = [&](const char* name) {
        const auto at = std::find(header.begin(), header.end(), name);
        return at == header.end() ? -1 : static_cast<int>(at - header.begin());
    };
    for (const char* name : layout.required) {
        if (find(name) < 0) {
            return std::nullopt;
        }
    }
    Columns columns{};
    for (int k = 0; k < book::kFieldCount; ++k) {
        columns[static_cast<std::size_t>(k)] =
            layout.fields[static_cast<std::size_t>(k)] != nullptr
                ? find(layout.fields[static_cast<std::size_t>(k)])
                : -1;
    }
    columns[kGroupColumn] = layout.group != nullptr ? find(layout.group) : -1;
    return columns;
}

void appendQuoted(std::string& out, const std::string& field) {
    const LibCsv& csv = libCsv();
    std::string quoted(csv.csv_write(nullptr, 0, field.data(), field.size()), '\0');
    csv.csv_write(quoted.data(), quoted.size(), field.data(), field.size());
    out += quoted;
}

}  // namespace

std::string hostOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    if (rest.starts_with('[')) {
        rest = rest.substr(
            0, rest.find(']') == std::string_view::npos ? rest.size() : rest.find(']') + 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    return rest.empty() ? std::string(url) : std::string(rest);
}

// One libcsv parser, freed when it goes out of scope, and what it found so far.  libcsv is C:
// its callbacks raise nothing, but set error_ and ignore what comes after.
class CsvReader::Parser {
  public:
    explicit Parser(std::size_t room) : csv_(libCsv()), room_(room) {
        // Strict: a quote inside an unquoted field, text after a closing quote, and a quoted
        // field left open at the end are errors rather than guesses.
        if (csv_.csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) {
            throw std::bad_alloc();
        }
        // Spaces around unquoted fields are data (a password may begin with one): libcsv
        // would trim spaces and tabs.
        csv_.csv_set_space_func(&parser_, [](unsigned char) { return 0; });
    }
    ~Parser() { csv_.csv_free(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void read(std::string_view piece) {
        // libcsv grows the buffer of a cell by blk_size bytes at a time: in steps as large as
        // the piece, or as the buffer already is, a long cell costs few moves of it.
        csv_.csv_set_blk_size(&parser_,
                              std::max({parser_.entry_size, piece.size(), std::size_t{128}}));
        const std::size_t done =
            csv_.csv_parse(&parser_, piece.data(), piece.size(), endField, endRow, this);
        raiseError();
        if (done != piece.size()) {
            raiseMalformed(piece.substr(0, done));
        }
        lines_ += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    }

    std::vector<KeePassEntry> finish() {
        const bool fine = csv_.csv_fini(&parser_, endField, endRow, this) == 0;
        raiseError();
        if (!fine) {
            raiseMalformed({});
        }
        if (rows_ == 0) {
            throw TransferError(std::string("CSV ファイルに見出し行がありません。\n") +
                                kKnownHeaders);
        }
        return std::move(entries_);
    }

  private:
    void raiseError() const {
        if (tooMany_) {
            throw moreEntriesThan(room_);
        }
        if (error_) {
            throw TransferError(*error_);
        }
    }
    [[noreturn]] void raiseMalformed(std::string_view before) {
        if (csv_.csv_error(&parser_) == CSV_ENOMEM) {
            throw std::bad_alloc();
        }
        const auto line =
            lines_ + 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        throw TransferError("CSV ファイルの " + std::to_string(line) +
                            " 行目あたりで、引用符 (\") の使い方が正しくありません。");
    }

    static void endField(void* field, std::size_t size, void* self) {
        auto* p = static_cast<Parser*>(self);
        if (p->error_) {
            return;
        }
        const std::string_view cell(static_cast<const char*>(field), size);
        if (p->rows_ == 0) {
            p->header_.emplace_back(cell);
        } else {
            for (int k = 1; k <= book::kFieldCount; ++k) {
                if ((*p->columns_)[static_cast<std::size_t>(k - 1)] == p->column_) {
                    p->entry_.entry.field(k) = cell;
                }
            }
            if ((*p->columns_)[kGroupColumn] == p->column_) {
                p->entry_.group = cell;
            }
        }
        ++p->column_;
    }
    static void endRow(int, void* self) {
        auto* p = static_cast<Parser*>(self);
        if (p->error_) {
            return;
        }
        if (p->rows_ == 0) {
            p->takeHeader();
        } else if (!p->entry_.entry.empty()) {
            Utf8Entry& entry = p->entry_.entry;
            if ((*p->columns_)[0] < 0 && !entry.URL.empty()) {
                entry.Name = hostOf(entry.URL);
            }
            p->entry_.inRecycleBin = p->pathsFromRoot_ && inRecycleBinPath(p->entry_.group);
            if (p->entries_.size() == p->room_) {
                p->tooMany_ = true;
                p->error_ = moreEntriesThan(p->room_).what();
            } else {
                p->entries_.push_back(std::move(p->entry_));
            }
        }
        p->entry_ = {};
        p->column_ = 0;
        ++p->rows_;
    }

    void takeHeader() {
        std::vector<std::string> names;
        for (const auto& cell : header_) {
            names.push_back(text::asciiLowered(text::trimBlanks(cell)));
        }
        for (const auto& layout : kLayouts) {
            if ((columns_ = columnsOf(layout, names))) {
                pathsFromRoot_ = layout.pathsFromRoot;
                break;
            }
        }
        if (!columns_) {
            std::string line;
            for (const auto& cell : header_) {
                line += (line.empty() ? "" : ",") + cell;
            }
            error_ =
                "この CSV ファイルの見出し行は、読み込める形式のどれでもありません。\n見出し行: " +
                quotedField(line) + "\n" + kKnownHeaders;
        }
        header_ = {};
    }

    const LibCsv& csv_;
    csv_parser parser_{};
    std::size_t room_;
    std::size_t lines_ = 0;  // in the pieces read
    std::size_t rows_ = 0;   // ended, the header's too
    int column_ = 0;         // of the next cell in its row
    std::vector<std::string> header_;
    std::optional<Columns> columns_;
    bool pathsFromRoot_ = false;
    KeePassEntry entry_;
    std::vector<KeePassEntry> entries_;
    std::optional<std::string> error_;
    bool tooMany_ = false;  // error_ is moreEntriesThan(room_)'s
};

CsvReader::CsvReader(std::size_t room) : parser_(std::make_unique<Parser>(room)) {}
CsvReader::~CsvReader() = default;

void CsvReader::read(std::string_view piece) {
    parser_->read(piece);
}

std::vector<Utf8Entry> CsvReader::finish() {
    std::vector<Utf8Entry> entries;
    for (auto& found : finishGrouped()) {
        entries.push_back(std::move(found.entry));
    }
    return entries;
}

std::vector<KeePassEntry> CsvReader::finishGrouped() {
    return parser_->finish();
}

std::vector<KeePassEntry> readGroupedCsv(std::string_view utf8, std::size_t room) {
    // In pieces, so that a text of many entries stops soon after the first one too many.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    CsvReader reader(room);
    for (std::size_t at = 0; at < utf8.size(); at += kPiece) {
        reader.read(utf8.substr(at, kPiece));
    }
    return reader.finishGrouped();
}

std::vector<Utf8Entry> readCsv(std::string_view utf8, std::size_t room) {
    std::vector<Utf8Entry> entries;
    for (auto& found : readGroupedCsv(utf8, room)) {
        entries.push_back(std::move(found.entry));
    }
    return entries;
}

bool inRecycleBinPath(std::string_view group) {
    const auto slash = group.find('/');
    if (slash == std::string_view::npos) {
        return false;  // the root group itself
    }
    const std::string_view below = group.substr(slash + 1);
    const std::string_view bin = below.substr(0, below.find('/'));
    return bin == "ゴミ箱" || bin == "Recycle Bin";
}

std::string csvBytes(const std::vector<Utf8Entry>& entries) {
    std::string out = std::string(kBrowserCsvHeader) + "\r\n";
    for (const auto& e : entries) {
        // Chrome's column order: name, url, username, password, note.
        for (const std::string* field : {&e.Name, &e.URL, &e.Login, &e.PW, &e.Memo}) {
            if (field != &e.Name) {
                out += ',';
            }
            appendQuoted(out, *field);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace transfer
