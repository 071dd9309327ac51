// What the real clients' rigs write for the clients and read back from them.
#pragma once

#include "core/book/record_book.h"
#include "core/transfer/transfer.h"

#include <vector>

namespace testing_support {

// Texts a CSV, XML or database writer must take care of: Japanese, quotes, commas, two-line
// notes, empty fields; all of them in CP932 too.
inline const std::vector<transfer::Utf8Entry> kClientEntries = {
    {"日本語の銀行", "山田, 太郎", "pa\"ss,word\"", "https://bank.example/ログイン?a=1&b=2",
     "一行目\n二行目, \"引用\"\n\n最後の行"},
    {"空の欄", "", "", "", ""},
    {"メール <仕事>", "taro@example.com", " 前後に空白 ", "", "'単一引用符' & アンパサンド"},
    {"～－＼①", "id", "\\backslash", "", "タブ\tあり"},
};

// A slot written with CP932's second codes of characters (≒ as 8790, 纊 as ED40, Ⅰ as FA4A),
// which must come back byte for byte through a client: "≒の銀行", "id", "pw纊",
// "https://a.example/", "Ⅰ\n二".
inline const book::PWcollection kSecondCodesSlot = {"\x87\x90\x82\xcc\x8b\xe2\x8d\x73", "id",
                                                    "pw\xed\x40", "https://a.example/",
                                                    "\xfa\x4a\n\x93\xf1"};

}  // namespace testing_support
