/*
 * Checks that the bytes of a secret do not outlive their use, and that comparison goes by length
 * and content. The wiping tests take a raw pointer to the buffer before the operation and read
 * through it afterwards, so they rely on the storage staying allocated. The move tests use the
 * same pointer to tell a handed-over buffer from a copied one.
 */
#include "core/password/secret.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using password::Secret;

TEST(Secret, WipeClearsTheWholeBuffer) {
    std::string secret(40, 's');
    const char* buffer = secret.data();
    // Shrinking keeps the allocation and writes only a NUL at index 3, so 's' still stands at 4 to
    // 39, where a wipe that went by size() would miss it.
    secret.resize(3);
    password::wipe(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(std::string(buffer, 40), std::string(40, '\0'));
}

// A short string lives in the object itself; a move copies it and leaves the bytes behind
// unless they are wiped.  A secret's own buffer moves whole: no copy is made.
TEST(Secret, NothingStaysBehindWhereItWasTakenFrom) {
    std::string typed = "abc123";
    const char* left = typed.data();
    const Secret taken(std::move(typed));
    EXPECT_EQ(taken, "abc123");
    EXPECT_EQ(std::string(left, 6), std::string(6, '\0'));

    Secret first(std::string_view("pw1"));
    const char* firstBytes = first.data();
    Secret second(std::move(first));
    EXPECT_EQ(second, "pw1");
    EXPECT_EQ(second.data(), firstBytes) << "the bytes moved, not a copy of them";
    EXPECT_TRUE(first.empty());  // what a move leaves

    Secret third;
    third = std::move(second);
    EXPECT_EQ(third, "pw1");
    EXPECT_EQ(third.data(), firstBytes);
    EXPECT_TRUE(second.empty());
}

TEST(Secret, ShorteningAndClearingWipeTheBytesLetGo) {
    Secret key(std::string(40, 'k'));
    const char* buffer = key.data();
    key.truncate(5);
    EXPECT_EQ(key, "kkkkk");
    EXPECT_EQ(std::string(buffer + 5, 35), std::string(35, '\0'));
    key.clear();
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(std::string(buffer, 40), std::string(40, '\0'));
}

TEST(Secret, ComparesByteForByte) {
    struct Case {
        std::string_view a, b;
        bool same;
    };
    // The three-byte view has a NUL in its middle: a comparison that stopped there, as strcmp
    // does, would call it equal to "a".
    for (const Case& c : {Case{"", "", true}, Case{"abc123", "abc123", true},
                          Case{"abc123", "abc12", false}, Case{"abc123", "abc124", false},
                          Case{"", "a", false}, Case{std::string_view("a\0b", 3), "a", false}}) {
        EXPECT_EQ(Secret(c.a) == Secret(c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(Secret(c.a) == c.b, c.same) << c.a << " / " << c.b;
        EXPECT_EQ(password::sameBytes(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
    EXPECT_EQ(Secret::zeros(3), std::string_view("\0\0\0", 3));
}

}  // namespace
