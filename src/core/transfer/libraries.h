// The libraries of the exchange formats, loaded on first use as libcrypto is
// (core::LoadedLibrary): libcsv for CSV, zlib, libargon2 and libsodium for KeePass databases.
// The program does not name them as libraries it needs, so the dynamic loader neither maps
// them at start-up nor searches them for every symbol the toolkit's libraries bind then (zlib
// is mapped anyway, as one of Qt's).  Each is opened by its soname by the first call from any
// thread and kept for the rest of the run; a call that cannot load it, or finds a function
// missing, raises TransferError naming the library, what is wrong and the library's package,
// and the next call tries again.
#pragma once

#include <argon2.h>
#include <csv.h>
#include <sodium.h>
#include <zlib.h>

namespace transfer {

// The functions each library gives, under their own names and types.
struct LibCsv {
    decltype(&::csv_init) csv_init;
    decltype(&::csv_free) csv_free;
    decltype(&::csv_set_space_func) csv_set_space_func;
    decltype(&::csv_set_blk_size) csv_set_blk_size;
    decltype(&::csv_parse) csv_parse;
    decltype(&::csv_fini) csv_fini;
    decltype(&::csv_error) csv_error;
    decltype(&::csv_write) csv_write;
};
struct LibZ {
    decltype(&::deflateInit2_) deflateInit2_;
    decltype(&::deflateBound) deflateBound;
    decltype(&::deflate) deflate;
    decltype(&::deflateEnd) deflateEnd;
    decltype(&::inflateInit2_) inflateInit2_;
    decltype(&::inflate) inflate;
    decltype(&::inflateEnd) inflateEnd;
};
struct LibArgon2 {
    decltype(&::argon2_ctx) argon2_ctx;
    decltype(&::argon2_error_message) argon2_error_message;
};
// Initialised (sodium_init) when loaded.
struct LibSodium {
    decltype(&::crypto_stream_salsa20_xor_ic) crypto_stream_salsa20_xor_ic;
};

inline constexpr const char* kLibCsv = "libcsv.so.3";
inline constexpr const char* kLibZ = "libz.so.1";
inline constexpr const char* kLibArgon2 = "libargon2.so.1";
inline constexpr const char* kLibSodium = "libsodium.so.23";

// Each library, loaded by the first call.
const LibCsv& libCsv();
const LibZ& libZ();
const LibArgon2& libArgon2();
const LibSodium& libSodium();

// Loads the library file, a soname or a path, and finds the functions above in it; the
// library stays loaded for the rest of the run.  The calls above are these, once each, with
// the sonames above.
LibCsv loadLibCsv(const char* file);
LibZ loadLibZ(const char* file);
LibArgon2 loadLibArgon2(const char* file);
LibSodium loadLibSodium(const char* file);

}  // namespace transfer
