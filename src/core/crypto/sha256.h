// SHA-256 of OpenSSL's libcrypto, the one digest of the core: the check part of a save's
// temporary names, the kept contents of an in-place save, the record book's settled state.
#pragma once

#include <openssl/types.h>

#include <array>
#include <memory>
#include <string_view>

namespace crypto {

using Sha256Digest = std::array<unsigned char, 32>;

// A digest built piece by piece.  Raises std::bad_alloc: OpenSSL fails here only for want of
// memory (and Failure when libcrypto cannot be loaded).
class Sha256 {
  public:
    Sha256();
    void add(std::string_view bytes);
    Sha256Digest finish();

  private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

// The digest of bytes in one piece.
Sha256Digest sha256(std::string_view bytes);

}  // namespace crypto
