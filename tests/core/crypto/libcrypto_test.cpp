// The loading of libcrypto on first use: a library that is not there, or lacks a function the
// core calls, is a Failure that names the file and what is wrong.
#include "core/crypto/libcrypto.h"

#include "core/failure.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(LibCrypto, AFileThatCannotServeIsAFailureNamingIt) {
    struct Case {
        const char* file;
        std::string why;
    };
    const Case cases[] = {
        {"libnorteka-absent.so.0", "cannot open shared object file"},
        {"libc.so.6", "関数 CRYPTO_memcmp がありません"},  // the first one looked up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            crypto::loadLibCrypto(c.file);
            ADD_FAILURE() << "loaded";
        } catch (const core::Failure& failure) {
            const std::string message = failure.what();
            EXPECT_EQ(message.find("OpenSSL の暗号ライブラリ " + std::string(c.file) +
                                   " を読み込めません("),
                      0u)
                << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
        }
    }
}

TEST(LibCrypto, IsLoadedOnceAndThenSeenAsLoaded) {
    const crypto::LibCrypto& crypto = crypto::libCrypto();
    EXPECT_EQ(crypto::loadedLibCrypto(), &crypto);
    EXPECT_EQ(&crypto::libCrypto(), &crypto);
    std::array<unsigned char, 32> bytes{};
    EXPECT_EQ(crypto.RAND_bytes(bytes.data(), static_cast<int>(bytes.size())), 1);
    EXPECT_NE(bytes, decltype(bytes){});
}

}  // namespace
