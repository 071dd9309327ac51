/*
 * Keeps the password as a salted PBKDF2 line in the key file and checks typed passwords against
 * it. writeKey draws a salt, has makeVerifierLine derive and encode the key, and replaces the
 * file. ReadKeyFile returns the stored text, which checkKey gives to parseVerifier before deriving
 * again with the salt and count found there. Both file functions change the process's current
 * directory, because the key file's name is relative.
 */
#include "password/keyfile.h"

#include "platform/file_error.h"
#include "platform/safe_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace password {
namespace {

constexpr std::string_view kPrefix = "$pbkdf2-sha256$i=";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes give four characters, and a rest of one or two bytes gives two or three with no "="
// added: 16 bytes make 5 * 4 + 2 = 22 characters, 32 bytes make 10 * 4 + 3 = 43.
std::string base64NoPadding(std::span<const unsigned char> bytes) {
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(kAlphabet[(v >> shift) & 63]);
        }
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const unsigned v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0u);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        if (rest == 2) {
            out.push_back(kAlphabet[(v >> 6) & 63]);
        }
    }
    return out;
}

// Decodes exactly out.size() bytes of canonical unpadded Base64 (unused low bits zero).
bool decodeBase64(std::string_view text, std::span<unsigned char> out) {
    // The division gives the same 22 and 43 characters for 16 and 32 bytes. Checking the length
    // first also keeps n inside out: 22 characters carry 132 bits, enough for 16 bytes but not for
    // a 17th.
    if (text.size() != (out.size() * 4 + 2) / 3) {
        return false;
    }
    unsigned buffer = 0;
    int bits = 0;
    std::size_t n = 0;
    for (const char c : text) {
        const auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos) {
            return false;
        }
        buffer = (buffer << 6) | static_cast<unsigned>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = static_cast<unsigned char>((buffer >> bits) & 0xFF);
        }
    }
    // The bits left after the last byte, 4 for 16 bytes and 2 for 32, must be zero, so a byte
    // sequence has just one accepted spelling: for a single zero byte "AA" decodes and "AB" does
    // not.
    return n == out.size() && (buffer & ((1u << bits) - 1)) == 0;
}

std::array<unsigned char, kKeyBytes> derive(std::string_view password,
                                            std::span<const unsigned char> salt,
                                            std::uint32_t iterations) {
    std::array<unsigned char, kKeyBytes> key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(key.size()), key.data()) != 1) {
        throw std::runtime_error("PBKDF2 による鍵の導出に失敗しました。");
    }
    return key;
}

// Must run before each use of kKeyFileName: the file dialogs move the current directory to the
// chosen file's folder, and the relative name would then be looked up there.
void enterProgramFolder(const std::filesystem::path& folder) {
    if (::chdir(folder.c_str()) != 0) {
        throw platform::FileError(folder, "に移動できません。", errno);
    }
}

}  // namespace

std::optional<Verifier> parseVerifier(std::string_view line) {
    if (!line.starts_with(kPrefix)) {
        return std::nullopt;
    }
    line.remove_prefix(kPrefix.size());
    const auto dollar = line.find('$');
    // Refusing a leading zero also refuses a count of 0; an empty count is caught before line[0]
    // is read.
    if (dollar == std::string_view::npos || dollar == 0 || line[0] == '0') {
        return std::nullopt;
    }
    Verifier v;
    const auto count = line.substr(0, dollar);
    // Parsing stops at the first character that is no digit, so "600000x" leaves end too early and
    // is refused. 4294967296 overflows and sets ec, while 3000000000 fits the field but fails the
    // INT32_MAX test.
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), v.iterations);
    // The count is handed to OpenSSL as an int.
    if (ec != std::errc() || end != count.data() + count.size() || v.iterations > INT32_MAX) {
        return std::nullopt;
    }
    line.remove_prefix(dollar + 1);
    const auto second = line.find('$');
    if (second == std::string_view::npos || !decodeBase64(line.substr(0, second), v.salt) ||
        !decodeBase64(line.substr(second + 1), v.key)) {
        return std::nullopt;
    }
    return v;
}

std::string makeVerifierLine(std::string_view password,
                             std::span<const unsigned char, kSaltBytes> salt,
                             std::uint32_t iterations) {
    const auto key = derive(password, salt, iterations);
    return std::string(kPrefix) + std::to_string(iterations) + "$" + base64NoPadding(salt) + "$" +
           base64NoPadding(key);
}

std::string ReadKeyFile(const std::filesystem::path& programFolder) {
    enterProgramFolder(programFolder);
    const std::filesystem::path file = kKeyFileName;
    if (!platform::isRegularFile(file)) {
        return {};
    }
    const platform::FileHandle fd = platform::openForReading(file);
    std::string line;
    char buffer[4096];
    while (const std::size_t n = platform::readSome(fd.get(), file, buffer, sizeof buffer)) {
        const std::string_view chunk(buffer, n);
        // With neither byte in the chunk, stop is npos and substr takes all of it.
        const auto stop = chunk.find_first_of(std::string_view("\r\x1a", 2));
        line.append(chunk.substr(0, stop));
        if (stop != std::string_view::npos) {
            break;
        }
    }
    return line;
}

std::optional<std::string> writeKey(const std::filesystem::path& programFolder,
                                    std::string_view password, std::uint32_t iterations) {
    enterProgramFolder(programFolder);
    const std::filesystem::path file = kKeyFileName;
    if (!platform::isRegularFile(file)) {
        return std::nullopt;
    }
    std::array<unsigned char, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("安全な乱数を得られませんでした。");
    }
    std::string line = makeVerifierLine(password, salt, iterations);
    // The writer is created only once the salt and the line are ready, so a failure in either
    // throws before the key file is touched. Mode 0600 gives access to the owner alone.
    platform::AtomicWriter writer(file, 0600);
    writer.write(line);
    writer.commit();
    return line;
}

bool checkKey(std::string_view typed, std::string_view storedKey) {
    if (typed.empty()) {
        return false;  // an empty password never opens a set one
    }
    if (const auto v = parseVerifier(storedKey)) {
        // Uses the stored count, not kIterations, so that verifiers made with another count still
        // match.
        const auto key = derive(typed, v->salt, v->iterations);
        return CRYPTO_memcmp(key.data(), v->key.data(), key.size()) == 0;
    }
    return typed == storedKey;
}

}  // namespace password
