#include "core/password/libcrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace password::libcrypto {
namespace {

// The functions the program uses, looked up in the library loaded by its soname, the name
// the linker would have recorded (NORTEKA_LIBCRYPTO_SONAME, from the OpenSSL found when
// building).  The library stays loaded until the program ends.
struct Functions {
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randBytes = nullptr;
    decltype(&CRYPTO_memcmp) memcmp = nullptr;
};

[[noreturn]] void cannotLoad(const char* what) {
    const char* reason = ::dlerror();
    throw std::runtime_error(
        std::string("OpenSSL のライブラリ ") + NORTEKA_LIBCRYPTO_SONAME + " を読み込めません（" +
        what + (reason != nullptr ? std::string(": ") + reason : std::string()) + "）。");
}

template <class Function>
void lookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) {
        cannotLoad(name);
    }
}

Functions load() {
    void* library = ::dlopen(NORTEKA_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        cannotLoad("dlopen");
    }
    Functions f;
    lookUp(library, "PKCS5_PBKDF2_HMAC", f.pbkdf2);
    lookUp(library, "EVP_sha256", f.sha256);
    lookUp(library, "RAND_bytes", f.randBytes);
    lookUp(library, "CRYPTO_memcmp", f.memcmp);
    return f;
}

// Loaded once, on first use, from whichever thread comes first; a failed load is tried
// again on the next use.
const Functions& functions() {
    static const Functions loaded = load();
    return loaded;
}

}  // namespace

void pbkdf2Sha256(std::string_view password, std::span<const unsigned char> salt,
                  std::uint32_t iterations, std::span<unsigned char> key) {
    const Functions& f = functions();
    if (f.pbkdf2(password.data(), static_cast<int>(password.size()), salt.data(),
                 static_cast<int>(salt.size()), static_cast<int>(iterations), f.sha256(),
                 static_cast<int>(key.size()), key.data()) != 1) {
        throw std::runtime_error("PBKDF2 による鍵の導出に失敗しました。");
    }
}

void randomBytes(std::span<unsigned char> bytes) {
    if (functions().randBytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("安全な乱数を得られませんでした。");
    }
}

bool equalInConstantTime(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    return a.size() == b.size() && functions().memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace password::libcrypto
