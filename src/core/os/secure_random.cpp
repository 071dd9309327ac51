#include "core/os/secure_random.h"

#include "core/os/failure.h"
#include "core/os/libcrypto.h"

namespace os {

void secureRandomBytes(std::span<unsigned char> bytes) {
    if (libCrypto().RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Failure("安全な乱数を得られませんでした。");
    }
}

}  // namespace os
