#include "core/password/secret.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using password::Secret;

TEST(Secret, WipeClearsTheWholeBuffer) {
    std::string secret(40, 's');
    const char* buffer = secret.data();
    secret.resize(3);
    password::wipe(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(std::string(buffer, 40), std::string(40, '\0'));
}

// A short string lives in the object itself; a move copies it and leaves the bytes behind
// unless they are wiped.
TEST(Secret, NothingStaysBehindWhereItWasTakenFrom) {
    std::string typed = "abc123";
    const char* left = typed.data();
    const Secret taken(std::move(typed));
    EXPECT_EQ(taken, "abc123");
    EXPECT_EQ(std::string(left, 6), std::string(6, '\0'));

    Secret first(std::string("pw1"));
    const char* firstBytes = first.data();
    Secret second(std::move(first));
    EXPECT_EQ(second, "pw1");
    EXPECT_EQ(std::string(firstBytes, 3), std::string(3, '\0'));

    Secret third;
    third = std::move(second);
    EXPECT_EQ(third, "pw1");
    EXPECT_EQ(std::string(second.data(), 3), std::string(3, '\0'));  // its own small buffer
}

TEST(Secret, ANewValueWipesTheOldOne) {
    Secret key(40, 'k');
    const char* buffer = key.data();
    key = Secret(std::string("short"));
    // The old buffer is either reused (and holds only the new value) or wiped and kept.
    const std::string old(buffer, 40);
    EXPECT_EQ(old.find('k'), std::string::npos);
}

}  // namespace
