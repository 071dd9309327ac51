#include "core/password/keyfile.h"

#include "core/os/file_error.h"
#include "core/os/safe_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace password {
namespace {

constexpr std::string_view kPrefix = "$pbkdf2-sha256$i=";
constexpr std::string_view kClaim = "$pbkdf2-sha256$";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

// Decodes exactly out.size() bytes of standard Base64, with or without its "=" padding; the
// unused low bits of the last character are ignored.
bool decodeBase64(std::string_view text, std::span<unsigned char> out) {
    const std::size_t digits = (out.size() * 4 + 2) / 3;
    const std::size_t padding = (4 - digits % 4) % 4;
    if (text.size() == digits + padding &&
        text.substr(digits) == std::string_view("==").substr(0, padding)) {
        text = text.substr(0, digits);
    }
    if (text.size() != digits) {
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
        buffer = ((buffer << 6) | static_cast<unsigned>(pos)) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = static_cast<unsigned char>((buffer >> bits) & 0xFF);
        }
    }
    return n == out.size();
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

void enterProgramFolder(const std::filesystem::path& folder) {
    if (::chdir(folder.c_str()) != 0) {
        throw os::FileError(folder, "に移動できません。", errno);
    }
}

std::string_view withoutByteOrderMark(std::string_view line) {
    if (line.starts_with(kByteOrderMark)) {
        line.remove_prefix(kByteOrderMark.size());
    }
    return line;
}

enum class Problem { Shape, CountTooLarge };

// The verifier in a line, or what is wrong with it.
std::optional<Verifier> parse(std::string_view line, Problem& problem) {
    problem = Problem::Shape;
    line = withoutByteOrderMark(line);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    if (!line.starts_with(kPrefix)) {
        return std::nullopt;
    }
    line.remove_prefix(kPrefix.size());
    const auto dollar = line.find('$');
    if (dollar == std::string_view::npos || dollar == 0) {
        return std::nullopt;
    }
    auto count = line.substr(0, dollar);
    if (count.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    count.remove_prefix(std::min(count.find_first_not_of('0'), count.size()));
    std::uint64_t iterations = 0;
    if (count.size() > 10) {
        problem = Problem::CountTooLarge;
        return std::nullopt;
    }
    std::from_chars(count.data(), count.data() + count.size(), iterations);
    if (iterations == 0) {
        return std::nullopt;
    }
    if (iterations > kMaxIterations) {
        problem = Problem::CountTooLarge;
        return std::nullopt;
    }
    Verifier v;
    v.iterations = static_cast<std::uint32_t>(iterations);
    line.remove_prefix(dollar + 1);
    const auto second = line.find('$');
    if (second == std::string_view::npos || !decodeBase64(line.substr(0, second), v.salt) ||
        !decodeBase64(line.substr(second + 1), v.key)) {
        return std::nullopt;
    }
    return v;
}

// Wipes a buffer when it goes out of scope.
class WipeAtExit {
  public:
    explicit WipeAtExit(std::string& secret) : secret_(secret) {}
    ~WipeAtExit() { wipe(secret_); }
    WipeAtExit(const WipeAtExit&) = delete;
    WipeAtExit& operator=(const WipeAtExit&) = delete;

  private:
    std::string& secret_;
};

constexpr const char* kStaysLocked =
    "起動用パスワードを確かめられないため、主画面はロックしたままです。";

StoredKey unreadable(const std::string& error) {
    return {KeyState::Unreadable, {}, error + "\n" + kStaysLocked};
}

StoredKey damaged(const std::filesystem::path& file, const std::string& reason) {
    return {KeyState::Damaged,
            {},
            "キーファイル \"" + file.string() + "\" が壊れています。\n" + reason + "\n" +
                kStaysLocked +
                "\n元の key.mkf に戻すか、パスワードを設定し直すときは key.mkf を空にしてから"
                "起動してください。"};
}

}  // namespace

StoredKey::StoredKey(KeyState s, std::string l, std::string m)
    : state(s), line(std::move(l)), message(std::move(m)) {}

StoredKey::StoredKey(StoredKey&& other) noexcept
    : state(other.state), line(std::move(other.line)), message(std::move(other.message)) {
    wipe(other.line);
}

StoredKey& StoredKey::operator=(StoredKey&& other) noexcept {
    if (this != &other) {
        state = other.state;
        wipe(line);
        line = std::move(other.line);
        wipe(other.line);
        message = std::move(other.message);
    }
    return *this;
}

StoredKey::~StoredKey() {
    wipe(line);
}

void wipe(std::string& secret) {
    if (secret.capacity() > 0) {
        OPENSSL_cleanse(secret.data(), secret.capacity());
    }
    secret.clear();
}

bool looksLikeVerifier(std::string_view line) {
    return withoutByteOrderMark(line).starts_with(kClaim);
}

std::optional<Verifier> parseVerifier(std::string_view line) {
    Problem problem{};
    return parse(line, problem);
}

std::string makeVerifierLine(std::string_view password,
                             std::span<const unsigned char, kSaltBytes> salt,
                             std::uint32_t iterations) {
    auto key = derive(password, salt, iterations);
    std::string line = std::string(kPrefix) + std::to_string(iterations) + "$" +
                       base64NoPadding(salt) + "$" + base64NoPadding(key);
    OPENSSL_cleanse(key.data(), key.size());
    return line;
}

StoredKey ReadKeyFile(const std::filesystem::path& programFolder) {
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::absolute(programFolder, ec) / kKeyFileName;
    try {
        enterProgramFolder(programFolder);
    } catch (const os::FileError& e) {
        return unreadable(e.what());
    }
    const char* file = kKeyFileName;
    struct stat link {};
    if (::lstat(file, &link) != 0) {
        if (errno == ENOENT) {
            return {};  // no key file: no password can be set
        }
        return unreadable(os::FileError(shown, "を読み込めません。", errno).what());
    }
    struct stat target {};
    if (::stat(file, &target) != 0) {
        if (S_ISLNK(link.st_mode) && errno == ENOENT) {
            return unreadable("ファイル \"" + shown.string() +
                              "\" を読み込めません。\nリンク先のファイルがありません。");
        }
        return unreadable(os::FileError(shown, "を読み込めません。", errno).what());
    }
    if (S_ISDIR(target.st_mode)) {
        return {};  // a folder of that name is no key file
    }
    if (!S_ISREG(target.st_mode)) {
        return unreadable("ファイル \"" + shown.string() +
                          "\" を読み込めません。\n通常のファイルではありません。");
    }
    // Enough for the longest line taken, a byte-order mark and one byte more.
    constexpr std::size_t kReadLimit = kMaxLineBytes + kByteOrderMark.size() + 1;
    std::string data(kReadLimit, '\0');
    WipeAtExit wipeData(data);
    std::size_t filled = 0;
    try {
        const os::FileHandle fd = os::openForReading(file);
        while (filled < kReadLimit) {
            const std::size_t n =
                os::readSome(fd.get(), file, data.data() + filled, kReadLimit - filled);
            if (n == 0) {
                break;
            }
            filled += n;
        }
    } catch (const os::FileError& e) {
        return unreadable(os::FileError(shown, "を読み込めません。", e.error()).what());
    }
    const std::string_view content = withoutByteOrderMark(std::string_view(data).substr(0, filled));
    auto stop = content.find_first_of(std::string_view("\r\x1a", 2));
    if (looksLikeVerifier(content)) {
        stop = std::min(stop, content.find('\n'));
    }
    const std::string_view line = content.substr(0, stop);
    if (line.size() > kMaxLineBytes) {
        return damaged(shown,
                       "1 行目が " + std::to_string(kMaxLineBytes) + " バイトを超えています。");
    }
    if (line.empty()) {
        return {};
    }
    Problem problem{};
    if (looksLikeVerifier(line) && !parse(line, problem)) {
        return damaged(shown, problem == Problem::CountTooLarge
                                  ? "パスワードの照合値の反復回数が上限の " +
                                        std::to_string(kMaxIterations) + " 回を超えています。"
                                  : std::string("1 行目はパスワードの照合値 ($pbkdf2-sha256$…) "
                                                "の形をしていません。"));
    }
    return {KeyState::Stored, std::string(line), {}};
}

std::string missingKeyFileMessage(const std::filesystem::path& programFolder) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(programFolder, ec);
    return "パスワードを保存するキーファイル key.mkf が、プログラムのフォルダ \"" +
           folder.string() +
           "\" にありません。パスワードは設定されていません。\n"
           "このフォルダに空のファイル key.mkf を作ってから、もう一度設定してください。";
}

std::optional<std::string> writeKey(const std::filesystem::path& programFolder,
                                    std::string_view password, std::uint32_t iterations) {
    enterProgramFolder(programFolder);
    const std::filesystem::path file = kKeyFileName;
    if (!os::isRegularFile(file)) {
        return std::nullopt;
    }
    std::array<unsigned char, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("安全な乱数を得られませんでした。");
    }
    std::string line = makeVerifierLine(password, salt, iterations);
    os::AtomicWriter writer(file, 0600);
    writer.write(line);
    writer.commit();
    return line;
}

bool checkKey(std::string_view typed, std::string_view storedKey) {
    if (typed.empty()) {
        return false;  // an empty password never opens a set one
    }
    if (looksLikeVerifier(storedKey)) {
        auto v = parseVerifier(storedKey);
        if (!v) {
            return false;  // a damaged verifier opens nothing
        }
        auto key = derive(typed, v->salt, v->iterations);
        const bool same = CRYPTO_memcmp(key.data(), v->key.data(), key.size()) == 0;
        OPENSSL_cleanse(key.data(), key.size());
        OPENSSL_cleanse(v->key.data(), v->key.size());
        return same;
    }
    return typed == storedKey;
}

}  // namespace password
