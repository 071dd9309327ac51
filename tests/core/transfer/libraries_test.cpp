// The exchange formats' libraries, loaded on first use: a library that is not there, or lacks
// a function the core calls, is a TransferError that names the file, what is wrong and, for
// the program's own sonames, the package to install.
#include "core/transfer/libraries.h"

#include "core/transfer/transfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::function<void(const char*)> load;
    const char* firstFunction;  // the first one looked up
};

const std::vector<Case> kLibraries = {
    {"libcsv", [](const char* f) { (void)transfer::loadLibCsv(f); }, "csv_init"},
    {"zlib", [](const char* f) { (void)transfer::loadLibZ(f); }, "deflateInit2_"},
    {"libargon2", [](const char* f) { (void)transfer::loadLibArgon2(f); }, "argon2_ctx"},
    {"libsodium", [](const char* f) { (void)transfer::loadLibSodium(f); },
     "crypto_stream_salsa20_xor_ic"},
};

std::string failureOf(const Case& library, const char* file) {
    try {
        library.load(file);
    } catch (const transfer::TransferError& error) {
        return error.what();
    }
    ADD_FAILURE() << library.name << " loaded from " << file;
    return {};
}

TEST(ExchangeLibraries, AFileThatCannotServeIsAnErrorNamingIt) {
    for (const Case& library : kLibraries) {
        SCOPED_TRACE(library.name);
        const std::string absent = failureOf(library, "libnorteka-absent.so.0");
        EXPECT_EQ(absent.find("ライブラリ libnorteka-absent.so.0 を読み込めません（"), 0u)
            << absent;
        EXPECT_NE(absent.find("cannot open shared object file"), std::string::npos) << absent;
        // A library that is there but is another one: the first function is missing.
        const std::string other = failureOf(library, "libc.so.6");
        EXPECT_NE(other.find("関数 " + std::string(library.firstFunction) + " がありません"),
                  std::string::npos)
            << other;
    }
}

TEST(ExchangeLibraries, EachIsLoadedOnceFromItsSoname) {
    const transfer::LibCsv& csv = transfer::libCsv();
    EXPECT_EQ(&transfer::libCsv(), &csv);
    char quoted[8] = {};
    EXPECT_EQ(csv.csv_write(quoted, sizeof quoted, "a\"b", 3), 6u);
    EXPECT_STREQ(quoted, "\"a\"\"b\"");
    EXPECT_NE(transfer::libZ().inflateEnd, nullptr);
    EXPECT_NE(transfer::libArgon2().argon2_ctx, nullptr);
    EXPECT_NE(transfer::libSodium().crypto_stream_salsa20_xor_ic, nullptr);
}

}  // namespace
