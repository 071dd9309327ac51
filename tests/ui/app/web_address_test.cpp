// What the web page command hands to the desktop for a text of the URL field: every address
// a browser's address bar takes, encoded where a URI needs it, and never anything that is
// not an http, https, ftp or mailto address or a bare host.
#include "ui/app/web_address.h"

#include "support/core_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using testing_support::PrintTo;

// One row gives one test. GoogleTest takes only letters, digits and underscores in the name of
// such a test and refuses a name used twice, so a new row needs a fresh name of that kind.
struct Address {
    const char* name;
    // Held as UTF-8 and decoded by the test, so a row may use text outside ASCII.
    const char* typed;
    const char* opened;  // nullptr: nothing is handed on
};

class WebPageAddress : public ::testing::TestWithParam<Address> {};

// The whole text is compared, so a row also fixes what must stay as it is: %20 in EscapesKept does
// not become %2520, while the lone percent sign of "100%" becomes %25.
TEST_P(WebPageAddress, IsWhatABrowserOpens) {
    const Address& row = GetParam();
    const std::optional<QString> address = app::webPageAddress(QString::fromUtf8(row.typed));
    // A refusal is an empty optional, not an empty string. Decoding the null pointer would give an
    // empty QString and blur the two.
    if (row.opened == nullptr) {
        EXPECT_EQ(address, std::nullopt);
    } else {
        // An empty optional is unequal to every string, so an address wrongly refused fails here
        // without being dereferenced.
        EXPECT_EQ(address, QString::fromUtf8(row.opened));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Taken, WebPageAddress,
    ::testing::Values(
        Address{"PlainAddressAsWritten", "https://a.example/login?x=1",
                "https://a.example/login?x=1"},
        Address{"BarInTheQuery", "https://example.com/?q=a|b", "https://example.com/?q=a%7Cb"},
        Address{"BracesInThePath", "https://example.com/{x}", "https://example.com/%7Bx%7D"},
        Address{"CaretInThePath", "https://example.com/a^b", "https://example.com/a%5Eb"},
        Address{"QuoteInThePath", "https://example.com/a\"b", "https://example.com/a%22b"},
        Address{"BlankInThePath", "https://example.com/a b", "https://example.com/a%20b"},
        Address{"BlankInTheQuery", "http://example.com?q=two words",
                "http://example.com?q=two%20words"},
        Address{"AnglesAndBacktick", "https://example.com/<a>`b`",
                "https://example.com/%3Ca%3E%60b%60"},
        Address{"BracketsInTheQuery", "https://example.com/f?a[]=1",
                "https://example.com/f?a%5B%5D=1"},
        Address{"PercentThatBeginsNoEscape", "https://example.com/100%",
                "https://example.com/100%25"},
        Address{"EscapesKept", "https://example.com/a%20b?c=%E3%81%82",
                "https://example.com/a%20b?c=%E3%81%82"},
        Address{"SecondHashInTheFragment", "https://example.com/#a#b",
                "https://example.com/#a%23b"},
        Address{"BackslashAsSlash", "https://example.com\\a\\b", "https://example.com/a/b"},
        Address{"BackslashEndsTheHost", "https://example.com\\@evil.example",
                "https://example.com/@evil.example"},
        Address{"Ipv6HostKept", "http://[::1]:8080/x", "http://[::1]:8080/x"},
        Address{"NonAsciiKept", "https://日本語.jp/トップ?q=検索 語",
                "https://日本語.jp/トップ?q=検索%20語"},
        Address{"FtpWithBlank", "ftp://ftp.example.jp/pub/a b.txt",
                "ftp://ftp.example.jp/pub/a%20b.txt"},
        Address{"MailtoWithSubject", "mailto:someone@example.jp?subject=hello world|x",
                "mailto:someone@example.jp?subject=hello%20world%7Cx"},
        Address{"BareHostWithBlank", "www.example.com/a b|c", "https://www.example.com/a%20b%7Cc"},
        Address{"BareHostWithBackslash", "www.example.com\\a", "https://www.example.com/a"},
        Address{"BlankInTheHost", "https://exa mple.com/", nullptr},
        Address{"FileWithBlank", "file:///home/user/a b.desktop", nullptr},
        Address{"ScriptWithBar", "javascript:alert(\"a|b\")", nullptr},
        Address{"OptionWithBlank", "-e a b", nullptr}, Address{"NoHost", "https://?q=a b", nullptr},
        Address{"UncPath", "\\\\server\\share", nullptr},
        Address{"DriveLetterPath", "C:\\Windows\\notepad.exe", nullptr}),
    testing_support::RowName());

}  // namespace
