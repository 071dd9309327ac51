#include "core/transfer/csv_format.h"

#include "core/text/plain_text.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace transfer {
namespace {

using Row = std::vector<std::string>;

// One libcsv parser, freed when it goes out of scope.
class Parser {
  public:
    Parser() {
        // Strict: a quote inside an unquoted field, text after a closing quote, and a quoted
        // field left open at the end are errors rather than guesses.
        if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) {
            throw std::bad_alloc();
        }
        // Spaces around unquoted fields are data (a password may begin with one): libcsv
        // would trim spaces and tabs.
        csv_set_space_func(&parser_, [](unsigned char) { return 0; });
    }
    ~Parser() { csv_free(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    std::vector<Row> rows(std::string_view text) {
        const std::size_t done =
            csv_parse(&parser_, text.data(), text.size(), endField, endRow, this);
        if (done != text.size() || csv_fini(&parser_, endField, endRow, this) != 0) {
            if (csv_error(&parser_) == CSV_ENOMEM) {
                throw std::bad_alloc();
            }
            const auto line =
                1 +
                std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(done), '\n');
            throw TransferError("CSV ファイルの " + std::to_string(line) +
                                " 行目あたりで、引用符 (\") の使い方が正しくありません。");
        }
        return std::move(rows_);
    }

  private:
    static void endField(void* field, std::size_t size, void* self) {
        auto* p = static_cast<Parser*>(self);
        p->row_.emplace_back(static_cast<const char*>(field), size);
    }
    static void endRow(int, void* self) {
        auto* p = static_cast<Parser*>(self);
        p->rows_.push_back(std::move(p->row_));
        p->row_.clear();
    }

    csv_parser parser_{};
    Row row_;
    std::vector<Row> rows_;
};

// A known header: the columns that recognise it, and the columns of the five fields (by
// name, so that added or moved columns do not matter).  nullptr: the field has no column;
// a name without a column is made from the address.
struct Layout {
    std::vector<const char*> required;
    std::array<const char*, book::kFieldCount> fields;  // Name, Login, PW, URL, Memo
};

const std::array<Layout, 4> kLayouts = {{
    // KeePassXC
    {{"group", "title", "username", "password", "url", "notes"},
     {"title", "username", "password", "url", "notes"}},
    // Bitwarden
    {{"folder", "type", "name", "notes", "login_uri", "login_username", "login_password"},
     {"name", "login_username", "login_password", "login_uri", "notes"}},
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

// The column of each field in this header, or nothing when the header is not the layout's.
std::optional<std::array<int, book::kFieldCount>> columnsOf(
    const Layout& layout, const std::vector<std::string>& header) {
    const auto find = [&](const char* name) {
        const auto at = std::find(header.begin(), header.end(), name);
        return at == header.end() ? -1 : static_cast<int>(at - header.begin());
    };
    for (const char* name : layout.required) {
        if (find(name) < 0) {
            return std::nullopt;
        }
    }
    std::array<int, book::kFieldCount> columns{};
    for (int k = 0; k < book::kFieldCount; ++k) {
        columns[static_cast<std::size_t>(k)] =
            layout.fields[static_cast<std::size_t>(k)] != nullptr
                ? find(layout.fields[static_cast<std::size_t>(k)])
                : -1;
    }
    return columns;
}

std::string shortened(std::string text) {
    constexpr std::size_t kShown = 200;
    if (text.size() > kShown) {
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a UTF-8 character
        }
        text.resize(cut);
        text += "…";
    }
    return text;
}

void appendQuoted(std::string& out, const std::string& field) {
    std::string quoted(csv_write(nullptr, 0, field.data(), field.size()), '\0');
    csv_write(quoted.data(), quoted.size(), field.data(), field.size());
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

std::vector<Utf8Entry> readCsv(std::string_view utf8) {
    auto rows = Parser().rows(utf8);
    if (rows.empty()) {
        throw TransferError(std::string("CSV ファイルに見出し行がありません。\n") + kKnownHeaders);
    }
    std::vector<std::string> header;
    for (const auto& cell : rows.front()) {
        header.push_back(text::asciiLowered(text::trimBlanks(cell)));
    }
    std::optional<std::array<int, book::kFieldCount>> columns;
    for (const auto& layout : kLayouts) {
        if ((columns = columnsOf(layout, header))) {
            break;
        }
    }
    if (!columns) {
        std::string line;
        for (const auto& cell : rows.front()) {
            line += (line.empty() ? "" : ",") + cell;
        }
        throw TransferError(
            "この CSV ファイルの見出し行は、読み込める形式のどれでもありません。\n見出し行: " +
            shortened(line) + "\n" + kKnownHeaders);
    }
    std::vector<Utf8Entry> entries;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        Utf8Entry entry;
        for (int k = 1; k <= book::kFieldCount; ++k) {
            const int column = (*columns)[static_cast<std::size_t>(k - 1)];
            if (column >= 0 && static_cast<std::size_t>(column) < row.size()) {
                entry.field(k) = row[static_cast<std::size_t>(column)];
            }
        }
        if (entry.empty()) {
            continue;
        }
        if ((*columns)[0] < 0 && !entry.URL.empty()) {
            entry.Name = hostOf(entry.URL);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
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
