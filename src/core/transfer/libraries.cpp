#include "core/transfer/libraries.h"

#include "core/transfer/transfer.h"

#include <dlfcn.h>

#include <string>

namespace transfer {
namespace {

class Library {
  public:
    Library(const char* soname, const char* package) : soname_(soname) {
        handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw TransferError("ライブラリ " + std::string(soname) +
                                " を読み込めません（パッケージ " + package + "）。");
        }
    }

    template <typename Function>
    Function get(Function /*type*/, const char* name) const {
        void* const found = ::dlsym(handle_, name);
        if (found == nullptr) {
            throw TransferError("ライブラリ " + std::string(soname_) + " に関数 " + name +
                                " がありません。");
        }
        return reinterpret_cast<Function>(found);
    }

  private:
    const char* soname_;
    void* handle_;  // never closed: the functions taken from it serve the rest of the run
};

#define NORTEKA_FUNCTION(library, name) .name = library.get(&::name, #name)

}  // namespace

const LibCsv& libCsv() {
    static const LibCsv functions = [] {
        const Library csv("libcsv.so.3", "libcsv3");
        return LibCsv{
            NORTEKA_FUNCTION(csv, csv_init),           NORTEKA_FUNCTION(csv, csv_free),
            NORTEKA_FUNCTION(csv, csv_set_space_func), NORTEKA_FUNCTION(csv, csv_set_blk_size),
            NORTEKA_FUNCTION(csv, csv_parse),          NORTEKA_FUNCTION(csv, csv_fini),
            NORTEKA_FUNCTION(csv, csv_error),          NORTEKA_FUNCTION(csv, csv_write),
        };
    }();
    return functions;
}

const LibZ& libZ() {
    static const LibZ functions = [] {
        const Library z("libz.so.1", "zlib1g");
        return LibZ{
            NORTEKA_FUNCTION(z, deflateInit2_), NORTEKA_FUNCTION(z, deflateBound),
            NORTEKA_FUNCTION(z, deflate),       NORTEKA_FUNCTION(z, deflateEnd),
            NORTEKA_FUNCTION(z, inflateInit2_), NORTEKA_FUNCTION(z, inflate),
            NORTEKA_FUNCTION(z, inflateEnd),
        };
    }();
    return functions;
}

const LibArgon2& libArgon2() {
    static const LibArgon2 functions = [] {
        const Library argon2("libargon2.so.1", "libargon2-1");
        return LibArgon2{
            NORTEKA_FUNCTION(argon2, argon2_ctx),
            NORTEKA_FUNCTION(argon2, argon2_error_message),
        };
    }();
    return functions;
}

const LibSodium& libSodium() {
    static const LibSodium functions = [] {
        const Library sodium("libsodium.so.23", "libsodium23");
        if (sodium.get(&::sodium_init, "sodium_init")() < 0) {
            throw TransferError("ライブラリ libsodium.so.23 を初期化できません。");
        }
        return LibSodium{NORTEKA_FUNCTION(sodium, crypto_stream_salsa20_xor_ic)};
    }();
    return functions;
}

}  // namespace transfer
