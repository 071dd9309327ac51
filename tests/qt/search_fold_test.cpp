#include "qt/search_fold.h"

#include <gtest/gtest.h>

namespace {

struct MatchRow {
    const char* text;
    const char* query;
    bool matches;
};

// What the user types (query) against what a slot holds (text).
const MatchRow kRows[] = {
    // Katakana in its three writings.
    {"ｶﾀｶﾅ", "カタカナ", true},
    {"カタカナ", "ｶﾀｶﾅ", true},
    {"かたかな", "カタカナ", true},
    {"カタカナ", "かたかな", true},
    {"ｶﾀｶﾅ", "かたかな", true},
    // Half-width sound marks join their kana: ｶﾞ is ガ, not カ.
    {"ｶﾞｽ会社", "がす", true},
    {"ｶﾞｽ", "かす", false},
    {"パスポート", "ﾊﾟｽ", true},
    {"ハスキー", "ﾊﾟｽ", false},
    {"ゔぁ", "ヴァ", true},
    {"いすゞ", "イスヾ", true},
    // Latin letters: case and width.
    {"ＡＢＣ銀行", "abc", true},
    {"abc", "ＡＢＣ", true},
    {"My Bank", "BANK", true},
    {"ｍｙ　ｂａｎｋ", "my bank", true},
    {"user１２３", "123", true},
    // Mixed scripts.
    {"ＡＢＣｶｰﾄﾞ", "abcカード", true},
    {"ＡＢＣｶｰﾄﾞ", "ABCかーど", true},
    {"銀行ＡＢＣ", "ぎんこう", false},
    {"mail.example.jp", "ＥＸＡＭＰＬＥ．", true},
    // What does not match.
    {"abc", "abd", false},
    {"カタカナ", "ひらがな", false},
    {"", "a", false},
    // An empty query matches everything.
    {"anything", "", true},
    {"", "", true},
};

TEST(SearchFold, MatchesAcrossCaseWidthAndKana) {
    for (const MatchRow& row : kRows) {
        const QString text = QString::fromUtf8(row.text);
        const QString query = QString::fromUtf8(row.query);
        EXPECT_EQ(qt::searchMatches(text, qt::foldForSearch(query)), row.matches)
            << row.text << " / " << row.query;
    }
}

TEST(SearchFold, FoldedForms) {
    const struct {
        const char* text;
        const char* folded;
    } rows[] = {
        {"ｶﾀｶﾅ", "カタカナ"}, {"かたかな", "カタカナ"}, {"ＡＢＣ", "abc"},
        {"ｶﾞ", "ガ"},         {"ABCdef", "abcdef"},     {"漢字", "漢字"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(qt::foldForSearch(QString::fromUtf8(row.text)), QString::fromUtf8(row.folded))
            << row.text;
    }
}

}  // namespace
