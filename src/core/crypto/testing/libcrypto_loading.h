// Test seam of the loading of libcrypto: the same loading from another file.  Only tests
// include this header; the program never calls it.
#pragma once

#include "core/crypto/libcrypto.h"

namespace crypto::testing {

// Loads file as libCrypto() loads libcrypto, raising the same Failure when it cannot; the
// library stays loaded.
LibCrypto loadLibCryptoFrom(const char* file);

}  // namespace crypto::testing
