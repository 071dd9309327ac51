/*
 * Opens four C libraries at run time and hands out their functions as tables of typed pointers.
 * Each accessor at the end keeps one table in a static local, filled on the first call by its
 * loader with the fixed soname. A loader opens the file, looks up every function of its table, and
 * only then calls keep() and returns the table by value. Failures become a TransferError worded by
 * cannotLoad.
 */
#include "core/transfer/libraries.h"

#include "core/loaded_library.h"
#include "core/transfer/transfer.h"

#include <string>

namespace transfer {
namespace {

using Library = core::LoadedLibrary<TransferError>;

// The Debian package that holds each library the program loads by its soname.
const char* packageOf(const std::string& file) {
    if (file == kLibCsv) {
        return "libcsv3";
    }
    if (file == kLibZ) {
        return "zlib1g";
    }
    if (file == kLibArgon2) {
        return "libargon2-1";
    }
    if (file == kLibSodium) {
        return "libsodium23";
    }
    // The whole string is compared, so a path such as "/opt/libz.so.1" matches none and the
    // message then names no package.
    return nullptr;
}

std::string cannotLoad(const char* file, const std::string& why) {
    const char* const package = packageOf(file);
    return "ライブラリ " + std::string(file) + " を読み込めません（" + why +
           (package != nullptr ? std::string("。パッケージ ") + package : std::string()) + "）。";
}

}  // namespace

// Expects a local named library; the member, the pointer type and the looked-up symbol all come
// from the one name, so they cannot drift apart.
#define NORTEKA_FUNCTION(name) .name = library.get<decltype(&::name)>(#name)

LibCsv loadLibCsv(const char* file) {
    Library library(file, cannotLoad);
    const LibCsv functions{
        NORTEKA_FUNCTION(csv_init),           NORTEKA_FUNCTION(csv_free),
        NORTEKA_FUNCTION(csv_set_space_func), NORTEKA_FUNCTION(csv_set_blk_size),
        NORTEKA_FUNCTION(csv_parse),          NORTEKA_FUNCTION(csv_fini),
        NORTEKA_FUNCTION(csv_error),          NORTEKA_FUNCTION(csv_write),
    };
    // Comes after the lookups: a missing function throws before this line, and the pointers are
    // valid only while the library stays mapped.
    library.keep();
    return functions;
}

LibZ loadLibZ(const char* file) {
    Library library(file, cannotLoad);
    // zlib.h makes deflateInit2 and inflateInit2 macros; the exported symbols are those with the
    // trailing underscore.
    const LibZ functions{
        NORTEKA_FUNCTION(deflateInit2_), NORTEKA_FUNCTION(deflateBound),  NORTEKA_FUNCTION(deflate),
        NORTEKA_FUNCTION(deflateEnd),    NORTEKA_FUNCTION(inflateInit2_), NORTEKA_FUNCTION(inflate),
        NORTEKA_FUNCTION(inflateEnd),
    };
    library.keep();
    return functions;
}

LibArgon2 loadLibArgon2(const char* file) {
    Library library(file, cannotLoad);
    const LibArgon2 functions{
        NORTEKA_FUNCTION(argon2_ctx),
        NORTEKA_FUNCTION(argon2_error_message),
    };
    library.keep();
    return functions;
}

LibSodium loadLibSodium(const char* file) {
    Library library(file, cannotLoad);
    const LibSodium functions{NORTEKA_FUNCTION(crypto_stream_salsa20_xor_ic)};
    // sodium_init returns 1 when already initialised, so only a negative result is a failure.
    if (library.get<decltype(&::sodium_init)>("sodium_init")() < 0) {
        throw TransferError(cannotLoad(file, "sodium_init が失敗しました"));
    }
    library.keep();
    return functions;
}

#undef NORTEKA_FUNCTION

// Each loaded once for all threads; a TransferError leaves it to the next call.
const LibCsv& libCsv() {
    static const LibCsv functions = loadLibCsv(kLibCsv);
    return functions;
}

const LibZ& libZ() {
    static const LibZ functions = loadLibZ(kLibZ);
    return functions;
}

const LibArgon2& libArgon2() {
    static const LibArgon2 functions = loadLibArgon2(kLibArgon2);
    return functions;
}

const LibSodium& libSodium() {
    static const LibSodium functions = loadLibSodium(kLibSodium);
    return functions;
}

}  // namespace transfer
