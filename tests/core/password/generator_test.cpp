#include "core/password/generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using password::GeneratorSettings;

// Hands out the given bytes in turn, then fails the test.
struct ScriptedBytes {
    std::vector<unsigned char> bytes;
    std::size_t next = 0;

    void operator()(std::span<unsigned char> out) {
        for (unsigned char& b : out) {
            if (next == bytes.size()) {
                ADD_FAILURE() << "more random bytes drawn than scripted";
                b = 0;
                continue;
            }
            b = bytes[next++];
        }
    }
};

// Every byte value in turn, over and over.
struct CyclingBytes {
    unsigned value = 0;
    void operator()(std::span<unsigned char> out) {
        for (unsigned char& b : out) {
            b = static_cast<unsigned char>(value++ % 256);
        }
    }
};

struct SettingsRow {
    const char* name;
    GeneratorSettings settings;
};

const SettingsRow kSettings[] = {
    {"default", {}},
    {"shortest", {8, true, true, true, true}},
    {"longest", {64, true, true, true, true}},
    {"digitsOnly", {8, false, false, true, false}},
    {"symbolsOnly", {12, false, false, false, true}},
    {"lettersOnly", {16, true, true, false, false}},
    {"upperAndDigits", {9, true, false, true, false}},
    {"noLookAlikes", {20, true, true, true, true, true}},
    {"digitsNoLookAlikes", {8, false, false, true, false, true}},
};

TEST(Generator, DefaultsAreTwentyCharactersOfEveryClass) {
    const GeneratorSettings s;
    EXPECT_EQ(s, (GeneratorSettings{20, true, true, true, true, false}));
    EXPECT_EQ(password::alphabet(s).size(), 26u + 26u + 10u + password::kSymbols.size());
}

// The alphabet is printable ASCII, none of it a character forms, shells or the code page's
// fonts treat otherwise.
TEST(Generator, AlphabetIsPrintableAsciiWithoutTroublesomeSymbols) {
    const std::string chars = password::alphabet({});
    for (const char c : chars) {
        EXPECT_TRUE(c > ' ' && c < 0x7F) << int(c);
        EXPECT_EQ(std::string("\"'`\\~ <>()[]{}|;,/").find(c), std::string::npos) << c;
    }
    std::map<char, int> seen;
    for (const char c : chars) {
        EXPECT_EQ(++seen[c], 1) << "twice: " << c;
    }
}

// Leaving out the look-alikes takes exactly 0 O o 1 l I (the bar is no symbol of ours) and
// nothing else out of the alphabet.
TEST(Generator, LookAlikesLeaveTheAlphabet) {
    const std::string all = password::alphabet({});
    const std::string kept = password::alphabet({20, true, true, true, true, true});
    std::string gone;
    for (const char c : all) {
        if (kept.find(c) == std::string::npos) {
            gone += c;
        }
    }
    EXPECT_EQ(gone, "IOlo01");
    EXPECT_EQ(kept.size(), 24u + 24u + 8u + password::kSymbols.size());
    EXPECT_EQ(kept.find_first_of(password::kLookAlikes), std::string::npos);
}

TEST(Generator, UsableSettings) {
    const struct {
        GeneratorSettings settings;
        bool usable;
    } rows[] = {
        {{}, true},
        {{8, true, true, true, true}, true},
        {{64, true, true, true, true}, true},
        {{7, true, true, true, true}, false},
        {{65, true, true, true, true}, false},
        {{20, false, false, false, false}, false},
        {{20, false, false, false, true}, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(password::usable(row.settings), row.usable) << row.settings.length;
    }
    EXPECT_THROW(password::generatePassword({20, false, false, false, false}),
                 std::invalid_argument);
    EXPECT_THROW(password::generatePassword({7, true, true, true, true}), std::invalid_argument);
}

// With OpenSSL's generator: the length asked for, only the alphabet's characters and each
// chosen class at least once, every time.
TEST(Generator, PasswordsHaveTheLengthTheAlphabetAndEveryClass) {
    for (const SettingsRow& row : kSettings) {
        const std::string chars = password::alphabet(row.settings);
        for (int k = 0; k < 200; ++k) {
            const password::Secret pw = password::generatePassword(row.settings);
            ASSERT_EQ(pw.size(), static_cast<std::size_t>(row.settings.length)) << row.name;
            ASSERT_EQ(pw.view().find_first_not_of(chars), std::string::npos) << row.name;
            const auto has = [&](std::string_view cls) {
                return pw.view().find_first_of(cls) != std::string::npos;
            };
            ASSERT_EQ(has(password::kUpperLetters), row.settings.upper) << row.name;
            ASSERT_EQ(has(password::kLowerLetters), row.settings.lower) << row.name;
            ASSERT_EQ(has(password::kDigits), row.settings.digits) << row.name;
            ASSERT_EQ(has(password::kSymbols), row.settings.symbols) << row.name;
            if (row.settings.noLookAlikes) {
                ASSERT_FALSE(has(password::kLookAlikes)) << row.name << ": " << pw.view();
            }
        }
    }
}

// Over whole cycles of the 256 byte values, each character comes equally often: the bytes
// that a plain modulo would map onto the first characters once more are drawn again.  One
// class only, so that no password is thrown away and the bytes are used in turn.
TEST(Generator, EveryCharacterIsEquallyLikely) {
    const GeneratorSettings rows[] = {
        {8, false, false, true, false},        // 10 characters: 6 byte values of 256 drawn again
        {8, false, false, false, true},        // 14: 4
        {8, true, false, false, false},        // 26: 22
        {8, false, false, true, false, true},  // 2345 6789: 0 drawn again
        {8, true, false, false, false, true},  // 24 letters without I and O: 16
    };
    for (const GeneratorSettings& s : rows) {
        const std::size_t n = password::alphabet(s).size();
        const std::size_t accepted = 256 - 256 % n;
        CyclingBytes bytes;
        std::map<char, std::size_t> counts;
        std::size_t drawn = 0;
        while (drawn < 8 * accepted) {  // the characters of 8 whole cycles
            const password::Secret pw = password::generatePassword(s, std::ref(bytes));
            for (const char c : pw.view()) {
                ++counts[c];
            }
            drawn += pw.size();
        }
        ASSERT_EQ(counts.size(), n);
        for (const auto& [c, count] : counts) {
            EXPECT_TRUE(!s.noLookAlikes || password::kLookAlikes.find(c) == std::string::npos) << c;
            EXPECT_EQ(count, 8 * accepted / n) << n << " characters: " << c;
        }
    }
}

// The bytes at or above the largest multiple of the alphabet's size are skipped, not folded
// onto the first characters.
TEST(Generator, BytesThatWouldBiasAreDrawnAgain) {
    // Digits: 10 characters, bytes 250 to 255 are drawn again.
    ScriptedBytes bytes{{250, 255, 3, 249, 251, 0, 11, 22, 33, 44, 55}};
    const password::Secret pw =
        password::generatePassword({8, false, false, true, false}, std::ref(bytes));
    EXPECT_EQ(pw, "39012345");
}

// A password that lacks a chosen class is thrown away whole, not patched.
TEST(Generator, PasswordLackingAClassIsDrawnAgainWhole) {
    // Upper case and digits: 36 characters, 'A' at 0, '0' at 26.
    ScriptedBytes bytes{{0, 1, 2, 3, 4, 5, 6, 7, 26, 0, 0, 0, 0, 0, 0, 27}};
    const password::Secret pw =
        password::generatePassword({8, true, false, true, false}, std::ref(bytes));
    EXPECT_EQ(pw, "0AAAAAA1");
}

// The strength is log2 of the number of passwords holding every chosen class, checked
// against counts made here in exact integers.
TEST(Generator, StrengthCountsThePasswordsWithEveryClass) {
    const auto bits = [](double count) { return std::log2(count); };
    const auto pow = [](std::uint64_t base, int exponent) {
        std::uint64_t r = 1;
        for (int k = 0; k < exponent; ++k) {
            r *= base;
        }
        return r;
    };
    const struct {
        GeneratorSettings settings;
        double expected;
    } rows[] = {
        {{8, false, false, true, false}, bits(double(pow(10, 8)))},
        {{12, false, false, false, true}, 12 * std::log2(14.0)},
        {{8, true, false, true, false}, bits(double(pow(36, 8) - pow(26, 8) - pow(10, 8)))},
        {{8, true, true, false, false}, bits(double(pow(52, 8) - 2 * pow(26, 8)))},
        // All four classes, by inclusion and exclusion over the 76 characters.
        {{8, true, true, true, true},
         bits(double(pow(76, 8) - 2 * pow(50, 8) - pow(66, 8) - pow(62, 8) + pow(24, 8) +
                     2 * pow(40, 8) + 2 * pow(36, 8) + pow(52, 8) - pow(14, 8) - pow(10, 8) -
                     2 * pow(26, 8)))},
        // Without the look-alikes: 8 digits, 24 letters of each case, the 14 symbols.
        {{8, false, false, true, false, true}, 8 * 3.0},
        {{8, true, false, true, false, true}, bits(double(pow(32, 8) - pow(24, 8) - pow(8, 8)))},
        {{8, true, true, true, true, true},
         bits(double(pow(70, 8) - 2 * pow(46, 8) - pow(62, 8) - pow(56, 8) + pow(22, 8) +
                     2 * pow(38, 8) + 2 * pow(32, 8) + pow(48, 8) - pow(14, 8) - pow(8, 8) -
                     2 * pow(24, 8)))},
        {{3, true, true, true, true}, 0.0},  // too short to hold four classes
        {{20, false, false, false, false}, 0.0},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(password::strengthBits(row.settings), row.expected, 1e-9)
            << row.settings.length;
    }
    // The default: a little under 20 * log2(76), which counts the passwords lacking a class.
    const double full = 20 * std::log2(76.0);
    EXPECT_LT(password::strengthBits({}), full);
    EXPECT_GT(password::strengthBits({}), full - 0.5);
}

// A brute-force count over every password of length 4 from a small alphabet agrees with the
// formula, with and without the look-alikes: each row names its two classes' characters.
TEST(Generator, StrengthAgreesWithCountingEveryPassword) {
    const struct {
        GeneratorSettings settings;
        std::string_view one;
        std::string_view two;
    } rows[] = {
        {{4, false, false, true, true}, password::kDigits, password::kSymbols},
        {{4, false, false, true, true, true}, "23456789", password::kSymbols},
        {{4, true, false, true, false, true}, "ABCDEFGHJKLMNPQRSTUVWXYZ", "23456789"},
    };
    for (const auto& row : rows) {
        const std::string chars = password::alphabet(row.settings);
        std::uint64_t withBoth = 0;
        std::string pw(4, ' ');
        for (char a : chars) {
            for (char b : chars) {
                for (char c : chars) {
                    for (char d : chars) {
                        pw = {a, b, c, d};
                        withBoth += pw.find_first_of(row.one) != std::string::npos &&
                                    pw.find_first_of(row.two) != std::string::npos;
                    }
                }
            }
        }
        EXPECT_EQ(chars.size(), row.one.size() + row.two.size()) << chars;
        EXPECT_NEAR(password::strengthBits(row.settings), std::log2(double(withBoth)), 1e-9)
            << chars;
    }
}

}  // namespace
