// The libraries of the exchange formats, loaded on first use as libcrypto is: libcsv for CSV,
// zlib, libargon2 and libsodium for KeePass databases.  The program does not name them as
// libraries it needs, so the dynamic loader neither maps them at start-up nor searches them
// for every symbol the toolkit's libraries bind then.  Each is opened by its soname (as the
// dynamic loader finds a library an executable names) by the first call from any thread, and
// kept for the rest of the run; a call that cannot load it, or finds a function missing,
// raises TransferError naming the library and its package, and the next call tries again.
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

const LibCsv& libCsv();
const LibZ& libZ();
const LibArgon2& libArgon2();
const LibSodium& libSodium();

}  // namespace transfer
