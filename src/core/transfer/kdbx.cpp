/*
 * Writes entries as an encrypted KeePass database (KDBX 4) and reads KDBX 3.x and 4.x, all in
 * memory. Reading goes from the header fields to the key derivation, checked against limits before
 * it runs, then through integrity checks, decryption and decompression to the XML; writing runs
 * the chain the other way. Parsed fields are views into the input, which must outlive them. One
 * inner stream runs through all protected values, so they must be revealed in the order in which
 * they were hidden. Failed integrity checks raise KdbxPasswordError, other refusals TransferError.
 */
#include "core/transfer/kdbx.h"

#include "core/crypto/secure_random.h"
#include "core/password/base64.h"
#include "core/text/plain_text.h"
#include "core/text/program_name.h"
#include "core/transfer/kdbx_crypto.h"
#include "core/transfer/libraries.h"

#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace transfer {
namespace {

using kdbx::Secret;

// --- Bytes ----------------------------------------------------------------------------------

constexpr std::uint32_t kSignature1 = 0x9AA2D903;
constexpr std::uint32_t kSignature2 = 0xB54BFB67;
constexpr std::uint32_t kVersion4 = 0x00040000;

// Needs at least sizeof(Integer) bytes, which the callers check beforehand; bytes after those are
// ignored, so a longer view may be passed. The loop starts at the last, most significant byte: 04
// 01 gives 0x0104 = 260.
template <typename Integer>
Integer littleEndian(std::string_view bytes) {
    Integer value = 0;
    for (std::size_t i = sizeof(Integer); i-- > 0;) {
        value = static_cast<Integer>((value << 8) | static_cast<unsigned char>(bytes[i]));
    }
    return value;
}

// Widening to 64 bits before the shift lets the same loop serve every integer size used here:
// 0x00040000 is written as 00 00 04 00.
template <typename Integer>
void appendLittleEndian(std::string& out, Integer value) {
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF));
    }
}

std::string randomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    crypto::secureRandomBytes({reinterpret_cast<unsigned char*>(bytes.data()), size});
    return bytes;
}

// The view points into the array, so a temporary array may be viewed only within the same full
// expression, as the callers do.
std::string_view viewOf(const std::array<unsigned char, 32>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The identifiers of ciphers and key derivations, as their 16 bytes (the check of their sizes
// below fails should one of them hold a NUL, where the view would end).
constexpr std::string_view kAes256 =
    "\x31\xc1\xf2\xe6\xbf\x71\x43\x50\xbe\x58\x05\x21\x6a\xfc\x5a\xff";
constexpr std::string_view kChaCha20 =
    "\xd6\x03\x8a\x2b\x8b\x6f\x4c\xb5\xa5\x24\x33\x9a\x31\xdb\xb5\x9a";
constexpr std::string_view kTwofish =
    "\xad\x68\xf2\x9f\x57\x6f\x4b\xb9\xa3\x6a\xd4\x7a\xf9\x65\x34\x6c";
constexpr std::string_view kAesKdf =
    "\xc9\xd9\xf3\x9a\x62\x8a\x44\x60\xbf\x74\x0d\x08\xc1\x8a\x4f\xea";
constexpr std::string_view kArgon2d =
    "\xef\x63\x6d\xdf\x8c\x29\x44\x4b\x91\xf7\xa9\xa4\x03\xe3\x0a\x0c";
constexpr std::string_view kArgon2id =
    "\x9e\x29\x8b\x19\x56\xdb\x47\x73\xb2\x3d\xfc\x3e\xc6\xf0\xa1\xe6";
static_assert(kAes256.size() == 16 && kChaCha20.size() == 16 && kTwofish.size() == 16 &&
              kAesKdf.size() == 16 && kArgon2d.size() == 16 && kArgon2id.size() == 16);

// --- The plain XML's memory -----------------------------------------------------------------

// pugixml's pages are overwritten when freed, so that no document (the plain XML of a
// database) stays behind in freed memory.  Works for blocks allocated before it was set too.
void* allocatePage(std::size_t size) {
    // Has to stay malloc, as wipeAndFree asks malloc_usable_size for the block's size and releases
    // it with free.
    return std::malloc(size);
}
// pugixml passes no size, so the allocator is asked; the usable size may exceed what was
// requested, and all of it is cleared. explicit_bzero is used because a plain memset just before
// free may be optimised away.
void wipeAndFree(void* block) {
    if (block != nullptr) {
        ::explicit_bzero(block, ::malloc_usable_size(block));
        std::free(block);
    }
}
// The functions are global to pugixml, hence set once per process even when several threads arrive
// together. kdbxBytes and readKdbx both call this before they create a document.
void wipePugiPages() {
    static std::once_flag once;
    std::call_once(once, [] { pugi::set_memory_management_functions(allocatePage, wipeAndFree); });
}

// --- Header fields --------------------------------------------------------------------------

struct Field {
    // The meaning depends on the header the field stands in: 2 is the cipher in the outer header
    // but the stream key in the inner one. 0 ends both.
    std::uint8_t id;
    // Points into the bytes given to readFields, without a copy.
    std::string_view data;
};

// Only builds the exception, so that callers write the throw themselves and the compiler sees that
// control ends there.
TransferError unreadable(const std::string& what) {
    return TransferError("この KeePass データベースは読めません（" + what + "）。");
}

// A header field that holds one little-endian number; what names it in the refusal.
template <typename Integer>
Integer numberField(const Field& field, const char* what) {
    // The exact size is required; a shorter field would be read past its end, and a longer one
    // would lose its upper bytes.
    if (field.data.size() != sizeof(Integer)) {
        throw unreadable(std::string(what) + "の長さが違います");
    }
    return littleEndian<Integer>(field.data);
}

// The type-length-value fields up to the end field, the length of sizeBytes bytes; pos moves
// past them.
std::vector<Field> readFields(std::string_view bytes, std::size_t& pos, std::size_t sizeBytes,
                              const char* where) {
    std::vector<Field> fields;
    for (;;) {
        // Room is tested as size minus pos, which cannot wrap since pos never passes the end,
        // whereas pos plus a size from the file might. One byte of id and the length must be there
        // before either is read.
        if (bytes.size() - pos < 1 + sizeBytes) {
            throw unreadable(std::string(where) + "が途中で切れています");
        }
        const auto id = static_cast<std::uint8_t>(bytes[pos]);
        const std::uint32_t size = sizeBytes == 2
                                       ? littleEndian<std::uint16_t>(bytes.substr(pos + 1))
                                       : littleEndian<std::uint32_t>(bytes.substr(pos + 1));
        // With 2-byte lengths, the bytes 03 04 00 give id 3 and size 4: pos moves by 3 to the
        // data, then by 4 to the next field.
        pos += 1 + sizeBytes;
        if (bytes.size() - pos < size) {
            throw unreadable(std::string(where) + "が途中で切れています");
        }
        // The end field is added as well, so a returned list is never empty; callers pass over its
        // id 0.
        fields.push_back({id, bytes.substr(pos, size)});
        pos += size;
        if (id == 0) {
            return fields;
        }
    }
}

// Writes the length as 4 bytes, the form KDBX 4 uses in the outer and the inner header; readFields
// reads it back with sizeBytes 4.
void appendField(std::string& out, std::uint8_t id, std::string_view data) {
    out.push_back(static_cast<char>(id));
    appendLittleEndian<std::uint32_t>(out, static_cast<std::uint32_t>(data.size()));
    out.append(data);
}

// KDBX 4's variant dictionary: typed values under names.
struct Variant {
    // 0x04 and 0x05 are numbers of 4 and 8 bytes, 0x42 is a byte array. The value stays raw bytes
    // until variantNumber or variantBytes checks the type.
    std::uint8_t type;
    std::string value;
};
using VariantMap = std::vector<std::pair<std::string, Variant>>;

// Two version bytes come first, of which only the second, the major one, must match. Then each
// item is a type byte, name size, name, value size and value, until a type byte of 0 ends the
// list. Running out of bytes before that 0 is an error.
VariantMap readVariants(std::string_view bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[1]) != 0x01) {
        throw unreadable("鍵の導出の設定の版が違います");
    }
    VariantMap map;
    std::size_t pos = 2;
    for (;;) {
        if (pos >= bytes.size()) {
            throw unreadable("鍵の導出の設定が途中で切れています");
        }
        const auto type = static_cast<std::uint8_t>(bytes[pos++]);
        if (type == 0) {
            return map;
        }
        std::string parts[2];
        // Name and value have the same form, a 4-byte size and that many bytes, so one loop reads
        // both: parts[0] is the name, parts[1] the value.
        for (auto& part : parts) {
            if (bytes.size() - pos < 4) {
                throw unreadable("鍵の導出の設定が途中で切れています");
            }
            const auto size = littleEndian<std::uint32_t>(bytes.substr(pos));
            pos += 4;
            if (bytes.size() - pos < size) {
                throw unreadable("鍵の導出の設定が途中で切れています");
            }
            part = bytes.substr(pos, size);
            pos += size;
        }
        map.push_back({parts[0], {type, parts[1]}});
    }
}

// Returns the first match when a name occurs twice. The pointer leads into the map and is valid as
// long as the map is unchanged.
const Variant* findVariant(const VariantMap& map, std::string_view name) {
    for (const auto& [key, value] : map) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// An unsigned number of the dictionary (UInt32 0x04 or UInt64 0x05); absent: fallback.
std::optional<std::uint64_t> variantNumber(const VariantMap& map, std::string_view name) {
    const Variant* v = findVariant(map, name);
    if (v == nullptr) {
        return std::nullopt;
    }
    // Type and size must agree. A number that is present in another form is refused rather than
    // treated as absent, so that no default takes the place of a stated value.
    if (v->type == 0x04 && v->value.size() == 4) {
        return littleEndian<std::uint32_t>(v->value);
    }
    if (v->type == 0x05 && v->value.size() == 8) {
        return littleEndian<std::uint64_t>(v->value);
    }
    throw unreadable("鍵の導出の設定 " + std::string(name) + " の型が違います");
}

// Unlike variantNumber, this has no absent case: the identifier and the seed it is used for cannot
// be defaulted.
std::string variantBytes(const VariantMap& map, std::string_view name) {
    const Variant* v = findVariant(map, name);
    if (v == nullptr || v->type != 0x42) {
        throw unreadable("鍵の導出の設定 " + std::string(name) + " がありません");
    }
    return v->value;
}

void appendVariant(std::string& out, std::uint8_t type, std::string_view name,
                   std::string_view value) {
    out.push_back(static_cast<char>(type));
    appendLittleEndian<std::uint32_t>(out, static_cast<std::uint32_t>(name.size()));
    out.append(name);
    appendLittleEndian<std::uint32_t>(out, static_cast<std::uint32_t>(value.size()));
    out.append(value);
}

// The type decides how many bytes come out, which is why callers name it: 1 as uint32_t gives 01
// 00 00 00, as uint64_t eight bytes.
template <typename Integer>
std::string littleEndianBytes(Integer value) {
    std::string out;
    appendLittleEndian(out, value);
    return out;
}

// --- Keys -----------------------------------------------------------------------------------

// The key derivation a header asks for, checked against the limits before anything is derived.
struct Kdf {
    enum class Kind { AesKdf, Argon2d, Argon2id } kind;
    // The salt of Argon2 or the 32-byte key that AES-KDF encrypts with.
    std::string seed;
    std::uint64_t rounds = 0;  // AES-KDF
    // Stays zero for AES-KDF, as rounds does for Argon2; checkLimits looks only at the figures of
    // the kind in use.
    kdbx::Argon2Figures argon2{};
};

// Rounds down to whole mebibytes: 1,572,864 bytes are shown as 1 MiB.
std::string mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

// Must run before transformedKey, since the figures come from the file and decide how much time
// and memory the derivation takes. The writer passes its own settings through the same check.
void checkLimits(const Kdf& kdf, const KdbxLimits& limits) {
    if (kdf.kind == Kdf::Kind::AesKdf) {
        if (kdf.rounds > limits.aesKdfRounds) {
            throw TransferError("この KeePass データベースの鍵の導出（AES-KDF）は " +
                                std::to_string(kdf.rounds) + " 回の変換を求めます。読み込むのは " +
                                std::to_string(limits.aesKdfRounds) + " 回までです。");
        }
        if (kdf.seed.size() != 32) {
            throw unreadable("AES-KDF の種が 32 バイトではありません");
        }
        return;
    }
    const std::uint64_t memory = kdf.argon2.memoryKiB * 1024;
    if (memory > limits.argon2Memory) {
        throw TransferError("この KeePass データベースの鍵の導出（Argon2）はメモリ " +
                            mebibytes(memory) + " を求めます。読み込むのは " +
                            mebibytes(limits.argon2Memory) + " までです。");
    }
    // Compares iterations with work divided by memory, so that no product can overflow. With 64
    // MiB, a work limit of 64 GiB would allow 1024 passes. Memory counts as at least 1 MiB, which
    // avoids a division by zero and keeps tiny memory from allowing an enormous number of passes.
    if (kdf.argon2.iterations > limits.argon2Work / std::max<std::uint64_t>(memory, 1 << 20)) {
        throw TransferError("この KeePass データベースの鍵の導出（Argon2）はメモリ " +
                            mebibytes(memory) + " の上で " + std::to_string(kdf.argon2.iterations) +
                            " 回の繰り返しを求め、数分かかります。読み込むのはメモリと回数の積が " +
                            mebibytes(limits.argon2Work) + " 回分までです。");
    }
    if (kdf.argon2.parallelism == 0 || kdf.argon2.parallelism > limits.argon2Parallelism) {
        throw TransferError("この KeePass データベースの鍵の導出（Argon2）の並列度 " +
                            std::to_string(kdf.argon2.parallelism) + " は読めません（1 から " +
                            std::to_string(limits.argon2Parallelism) + " まで）。");
    }
    // Argon2 itself asks for 8 KiB per lane, so parallelism 4 needs at least 32 KiB, and for a
    // salt of 8 bytes or more. 0x10 and 0x13 are its versions 1.0 and 1.3. Figures missing from
    // the header arrive here as 0 and are refused.
    if (kdf.argon2.iterations == 0 || kdf.argon2.memoryKiB < 8 * kdf.argon2.parallelism ||
        (kdf.argon2.version != 0x10 && kdf.argon2.version != 0x13) || kdf.seed.size() < 8) {
        throw unreadable("Argon2 の設定が正しくありません");
    }
}

// The slow step, for a Kdf that has passed checkLimits. The same password and figures give the
// same key, which is how the reader arrives at the writer's keys.
Secret transformedKey(const Kdf& kdf, const Secret& password) {
    // A key from the password alone: a key file or a hardware key would add theirs here.
    const Secret composite = kdbx::sha256({kdbx::sha256({password.view()}).view()});
    if (kdf.kind == Kdf::Kind::AesKdf) {
        return kdbx::aesKdf(composite, kdf.seed, kdf.rounds);
    }
    return kdbx::argon2(kdf.kind == Kdf::Kind::Argon2d ? kdbx::Argon2Kind::D : kdbx::Argon2Kind::Id,
                        composite, kdf.seed, kdf.argon2);
}

// Turns the dictionary into figures without judging their size; checkLimits does that next. A
// missing identifier or seed raises at once.
Kdf kdfOf(const VariantMap& map) {
    const std::string uuid = variantBytes(map, "$UUID");
    Kdf kdf{};
    if (uuid == kAesKdf) {
        kdf.kind = Kdf::Kind::AesKdf;
        kdf.seed = variantBytes(map, "S");
        kdf.rounds = variantNumber(map, "R").value_or(0);
        return kdf;
    }
    if (uuid != kArgon2d && uuid != kArgon2id) {
        throw TransferError(
            "この KeePass データベースの鍵の導出は、このプログラムでは読めない方式です。");
    }
    // Either would go into the derivation and change its result. Refusing here tells the user the
    // real reason instead of a wrong password later.
    if (findVariant(map, "K") != nullptr || findVariant(map, "A") != nullptr) {
        throw unreadable("Argon2 の秘密の鍵か付随データがあります");
    }
    kdf.kind = uuid == kArgon2d ? Kdf::Kind::Argon2d : Kdf::Kind::Argon2id;
    kdf.seed = variantBytes(map, "S");
    // Absent numbers become 0, which checkLimits refuses for Argon2.
    const std::uint64_t memory = variantNumber(map, "M").value_or(0);
    const std::uint64_t iterations = variantNumber(map, "I").value_or(0);
    const std::uint64_t parallelism = variantNumber(map, "P").value_or(0);
    // The file states bytes, Argon2 takes KiB: 67,108,864 becomes 65,536. A remainder is dropped.
    kdf.argon2.memoryKiB = memory / 1024;
    // Capped instead of cut to 32 bits: 4,294,967,297 would otherwise wrap round to 1 and pass the
    // limit on iterations.
    kdf.argon2.iterations =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(iterations, UINT32_MAX));
    kdf.argon2.parallelism =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(parallelism, UINT32_MAX));
    kdf.argon2.version = static_cast<std::uint32_t>(variantNumber(map, "V").value_or(0x13));
    return kdf;
}

// HMAC key of a block (index UINT64_MAX: the header's).
std::string blockKey(const Secret& hmacBase, std::uint64_t index) {
    // The block's number goes into its key, so a block moved to another position no longer matches
    // its HMAC. The result is a plain string, which the block loops wipe after use.
    const Secret key = kdbx::sha512({littleEndianBytes(index), hmacBase.view()});
    return std::string(key.view());
}

// --- Compression ----------------------------------------------------------------------------

Secret gzipOf(std::string_view plain) {
    const LibZ& z = libZ();
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip wrapper instead of its own.
    // gunzip has to ask for the same wrapper.
    if (z.deflateInit2_(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY,
                        ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
        throw std::bad_alloc();
    }
    // deflateBound is the most the output can take, so one call with Z_FINISH is enough and no
    // loop is needed; any result but Z_STREAM_END is an error.
    Secret out = Secret::zeros(z.deflateBound(&stream, static_cast<uLong>(plain.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = z.deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    z.deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::bad_alloc();
    }
    // Cuts the buffer from the upper bound to the bytes really produced.
    out.truncate(written);
    return out;
}

// The data of a gzip stream, at most kLargestImport bytes; false for data that is not gzip.
bool gunzip(std::string_view packed, Secret& out) {
    const LibZ& z = libZ();
    z_stream stream{};
    if (z.inflateInit2_(&stream, 15 + 16, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) !=
        Z_OK) {
        throw std::bad_alloc();
    }
    // Releases zlib's state on every way out, the exceptions included. It is created after
    // inflateInit2_ succeeded, so inflateEnd gets an initialised stream.
    struct End {
        const LibZ& z;
        z_stream* s;
        ~End() { z.inflateEnd(s); }
    } end{z, &stream};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    // Starts with four times the packed size, within 4096 and kLargestImport + 1: 10,000 packed
    // bytes get a buffer of 40,000. The one byte beyond the limit is what lets the loop notice
    // larger data.
    Secret buffer = Secret::zeros(
        std::min<std::size_t>(std::max<std::size_t>(packed.size() * 4, 4096), kLargestImport + 1));
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size()) {
            // The buffer never grows past kLargestImport + 1, so a full one of that size already
            // holds more than is allowed.
            if (buffer.size() > kLargestImport) {
                throw TransferError("この KeePass データベースの中身は大きすぎます（" +
                                    mebibytes(kLargestImport) + " まで）。");
            }
            // Doubling keeps the number of copies small. A new buffer is filled and the old one
            // replaced, so used stays valid as the position to go on from.
            Secret bigger =
                Secret::zeros(std::min<std::size_t>(buffer.size() * 2, kLargestImport + 1));
            std::memcpy(bigger.data(), buffer.data(), used);
            buffer = std::move(bigger);
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data() + used);
        stream.avail_out = static_cast<uInt>(buffer.size() - used);
        const int result = z.inflate(&stream, Z_NO_FLUSH);
        used = buffer.size() - stream.avail_out;
        // The end of the gzip stream ends the reading; bytes after it are not looked at.
        if (result == Z_STREAM_END) {
            break;
        }
        // Input used up while there is still room for output means that the stream was cut short.
        // With the output full instead, the loop goes round again with a larger buffer.
        if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            return false;
        }
    }
    buffer.truncate(used);
    out = std::move(buffer);
    return true;
}

// --- XML ------------------------------------------------------------------------------------

struct SecretWriter : pugi::xml_writer {
    // Null while only measuring; then size alone is counted.
    Secret* out = nullptr;
    std::size_t size = 0;
    // pugixml delivers the text in several pieces, so size is both the count so far and the offset
    // of the next piece.
    void write(const void* data, std::size_t length) override {
        if (out != nullptr) {
            std::memcpy(out->data() + size, data, length);
        }
        size += length;
    }
};

// The document's bytes in a buffer that wipes itself: measured first, then written into place.
Secret xmlOf(const pugi::xml_document& document) {
    SecretWriter measure;
    document.save(measure, "\t", pugi::format_default, pugi::encoding_utf8);
    Secret bytes = Secret::zeros(measure.size);
    SecretWriter writer;
    writer.out = &bytes;
    // Must repeat the first save's arguments on the unchanged document, as the buffer has room for
    // exactly the measured size.
    document.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return bytes;
}

// KDBX 4's time: seconds since 0001-01-01, 64 bits little-endian, in Base64.
std::string timeText(std::int64_t unixSeconds) {
    // 62135596800 is the number of seconds from 0001-01-01 to 1970-01-01, where Unix time starts.
    // The 8 bytes make 11 Base64 digits, so a single "=" completes the last group of four.
    const std::string bytes = littleEndianBytes<std::int64_t>(unixSeconds + 62135596800);
    return password::encodeBase64(
               {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}) +
           "=";
}

// Every time gets the same moment. ExpiryTime has to be some time too, but has no effect while
// Expires is False.
void appendTimes(pugi::xml_node node, const std::string& now) {
    auto times = node.append_child("Times");
    for (const char* name : {"CreationTime", "LastModificationTime", "LastAccessTime", "ExpiryTime",
                             "LocationChanged"}) {
        times.append_child(name).text() = now.c_str();
    }
    times.append_child("Expires").text() = "False";
    times.append_child("UsageCount").text() = "0";
}

// In the order of the field numbers: field k has the key at k - 1, so field 3 is "Password".
constexpr std::array<const char*, book::kFieldCount> kKeys = {"Title", "UserName", "Password",
                                                              "URL", "Notes"};

// A value hidden by the inner stream, which runs on through the document's protected values
// in their order.
void appendProtected(pugi::xml_node value, Secret hidden, kdbx::InnerStream& stream) {
    // hidden is taken by value because the stream changes it in place; the caller's text stays as
    // it was.
    value.append_attribute("Protected") = "True";
    stream.apply({reinterpret_cast<unsigned char*>(hidden.data()), hidden.size()});
    // The padding is added here: 16 bytes leave 16 % 3 = 1, which needs (3 - 1) % 3 = 2 signs, and
    // 15 bytes need none, where the outer % 3 turns 3 into 0.
    const std::string encoded =
        password::encodeBase64(
            {reinterpret_cast<const unsigned char*>(hidden.data()), hidden.size()}) +
        std::string((3 - hidden.size() % 3) % 3, '=');
    value.append_child(pugi::node_pcdata).set_value(encoded.c_str());
}

// The XML of the database, the passwords and the record bytes hidden by the inner stream.
Secret databaseXml(const std::vector<Utf8Entry>& entries, kdbx::InnerStream& stream) {
    // Read once, so that the group and every entry carry the same time.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const std::string now = timeText(static_cast<std::int64_t>(seconds));
    pugi::xml_document document;
    auto [meta, group] = startKeePassFile(document);
    meta.append_child("DatabaseName")
        .text()
        .set(text::kProgramName.data(), text::kProgramName.size());
    auto protection = meta.append_child("MemoryProtection");
    // Tells other programs which fields to protect, in agreement with the loop below, where field
    // 3 is the only one of the five to go through the stream.
    for (const auto& [name, on] : {std::pair{"ProtectTitle", "False"},
                                   {"ProtectUserName", "False"},
                                   {"ProtectPassword", "True"},
                                   {"ProtectURL", "False"},
                                   {"ProtectNotes", "False"}}) {
        protection.append_child(name).text() = on;
    }
    meta.append_child("RecycleBinEnabled").text() = "False";
    appendTimes(group, now);
    group.append_child("IsExpanded").text() = "True";
    for (const auto& e : entries) {
        auto entry = group.append_child("Entry");
        entry.append_child("UUID").text() = newKeePassUuid().c_str();
        appendTimes(entry, now);
        for (int k = 1; k <= book::kFieldCount; ++k) {
            const std::string& text = e.field(k);
            // One such character fails the whole export, before any bytes are returned, and the
            // message names the entry and the field. Dropping the character would change a
            // password or a note without notice.
            if (std::any_of(text.begin(), text.end(), text::isStrayControl)) {
                throw TransferError("「" + e.Name + "」の「" + fieldLabel(k) +
                                    "」には XML に書けない制御文字があるため、KeePass "
                                    "データベースには書き出せません。");
            }
            auto string = entry.append_child("String");
            string.append_child("Key").text() = kKeys[static_cast<std::size_t>(k - 1)];
            auto value = string.append_child("Value");
            if (k == 3) {  // the password
                // Works on a copy in a Secret, so the entry keeps its password in plain for the
                // caller.
                appendProtected(value, Secret(text), stream);
            } else {
                value.append_child(pugi::node_pcdata).set_value(text.c_str());
            }
        }
        if (e.recordBytes) {  // after the password, as the inner stream runs
            auto string = entry.append_child("String");
            string.append_child("Key").text() = std::string(kRecordBytesKey).c_str();
            appendProtected(string.append_child("Value"), recordBytesValue(*e.recordBytes), stream);
        }
    }
    return xmlOf(document);
}

// Replaces every protected value of the document, in document order, by its plain text and
// takes away its mark, as one running inner stream covers them all.
void revealProtected(pugi::xml_node node, kdbx::InnerStream& stream, int depth) {
    // Each level of nesting is one more call, so the depth is bounded to keep a deeply nested
    // document from using up the stack.
    if (depth > 2000) {
        throw unreadable("XML の入れ子が深すぎます");
    }
    for (auto child : node.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const auto mark = child.attribute("Protected");
        // Both spellings of the mark are accepted; with any other value the element is treated as
        // ordinary and its children are searched.
        if (mark &&
            (std::strcmp(mark.value(), "True") == 0 || std::strcmp(mark.value(), "true") == 0)) {
            const std::string_view text = child.text().get();
            std::size_t digits = text.size();
            while (digits > 0 && text[digits - 1] == '=') {
                --digits;
            }
            // Padding carries no data, so it is left out of the size: 24 characters ending in "=="
            // have 22 digits, and 22 * 3 / 4 = 16 bytes.
            Secret plain = Secret::zeros(digits * 3 / 4);
            if (!password::decodeBase64(
                    text, {reinterpret_cast<unsigned char*>(plain.data()), plain.size()})) {
                throw unreadable("保護された値が Base64 ではありません");
            }
            // Has to happen once for each protected value, even one that is of no interest later:
            // leaving one out would shift the stream for all that follow.
            stream.apply({reinterpret_cast<unsigned char*>(plain.data()), plain.size()});
            child.remove_attribute(mark);
            setKeePassText(child, plain.view());
            continue;
        }
        // Going into a child before its next sibling gives document order, the order in which the
        // values were hidden.
        revealProtected(child, stream, depth + 1);
    }
}

}  // namespace

// One message for both causes, because a wrong password and a damaged file fail the same
// comparisons.
KdbxPasswordError::KdbxPasswordError()
    : TransferError("パスワードが違うか、ファイルが壊れています。") {}

// Fewer than 8 bytes give false, so the start of a file is enough and may be short. The version is
// left to readKdbx.
bool isKdbx(std::string_view bytes) {
    return bytes.size() >= 8 && littleEndian<std::uint32_t>(bytes) == kSignature1 &&
           littleEndian<std::uint32_t>(bytes.substr(4)) == kSignature2;
}

// 64 MiB, 150 passes and one lane per processor, up to 16. hardware_concurrency may return 0 when
// the number is unknown, which becomes 1: 0 gives 1 lane, 8 gives 8, 32 gives 16.
Argon2Settings defaultArgon2Settings() {
    const std::uint32_t processors = std::max(1U, std::thread::hardware_concurrency());
    return {std::uint64_t{64} << 20, 150, std::min(processors, 16U)};
}

Argon2Settings argon2SettingsFor(std::chrono::milliseconds target) {
    Argon2Settings settings = defaultArgon2Settings();
    // A trial of a few passes over the same memory, timed, and the passes scaled to the target.
    constexpr std::uint32_t kTrial = 4;
    const Secret key(randomBytes(32));
    const auto start = std::chrono::steady_clock::now();
    // Only the time counts, so the derived key is dropped. Memory and lanes are those of the
    // returned settings, as the time of a pass depends on both.
    kdbx::argon2(kdbx::Argon2Kind::Id, key, randomBytes(32),
                 {settings.memoryBytes / 1024, kTrial, settings.parallelism, 0x13});
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    const auto wanted = std::chrono::duration_cast<std::chrono::microseconds>(target).count();
    // Time grows about evenly with the passes: if 4 take 200,000 µs and 1,000,000 µs are wanted,
    // the result is 1,000,000 * 4 / 200,000 = 20. A trial of 0 µs counts as 1 to avoid a division
    // by zero.
    const auto passes = wanted * kTrial / std::max<std::int64_t>(took, 1);
    // At least 2 passes even on a slow machine, at most 1000 on a fast one.
    settings.iterations = static_cast<std::uint32_t>(std::clamp<std::int64_t>(passes, 2, 1000));
    return settings;
}

// Raises TransferError when the settings exceed the limits or a text cannot be written as XML;
// nothing is returned in part.
std::string kdbxBytes(const std::vector<Utf8Entry>& entries, const password::Secret& password,
                      const KdbxOptions& options) {
    wipePugiPages();
    const auto& a = options.argon2;
    Kdf kdf{Kdf::Kind::Argon2id,
            randomBytes(32),
            0,
            {a.memoryBytes / 1024, a.iterations, a.parallelism, 0x13}};
    checkLimits(kdf, KdbxLimits{});
    const bool chacha = options.cipher == KdbxCipher::ChaCha20;
    // Seeds, initial value and stream key are drawn anew for every call, so the same entries and
    // password give different bytes each time and no key is used twice.
    const std::string masterSeed = randomBytes(32);
    // ChaCha20 takes a 12-byte nonce, AES in CBC mode an initial value of one 16-byte block.
    // readKdbx insists on the same lengths.
    const std::string iv = randomBytes(chacha ? 12 : 16);

    std::string header;
    appendLittleEndian(header, kSignature1);
    appendLittleEndian(header, kSignature2);
    appendLittleEndian(header, kVersion4);
    appendField(header, 2, chacha ? kChaCha20 : kAes256);
    appendField(header, 3, littleEndianBytes<std::uint32_t>(1));  // gzip
    appendField(header, 4, masterSeed);
    appendField(header, 7, iv);
    // The length is given because the first byte is a NUL, at which a plain literal would end.
    std::string variants("\x00\x01", 2);
    appendVariant(variants, 0x42, "$UUID", kArgon2id);
    appendVariant(variants, 0x42, "S", kdf.seed);
    appendVariant(variants, 0x04, "P", littleEndianBytes<std::uint32_t>(a.parallelism));
    // In bytes, while the Kdf above holds KiB; kdfOf divides by 1024 again. Both must describe the
    // same memory, or the reader would derive another key.
    appendVariant(variants, 0x05, "M", littleEndianBytes<std::uint64_t>(a.memoryBytes));
    appendVariant(variants, 0x05, "I", littleEndianBytes<std::uint64_t>(a.iterations));
    appendVariant(variants, 0x04, "V", littleEndianBytes<std::uint32_t>(0x13));
    variants.push_back('\0');
    appendField(header, 11, variants);
    // Ends the header. Its hash and HMAC are taken over everything up to here, so nothing may be
    // appended afterwards.
    appendField(header, 0, "\r\n\r\n");

    const Secret transformed = transformedKey(kdf, password);
    // Two separate keys come from the one slow derivation: this one encrypts, and hmacBase, set
    // apart by the appended byte 1 and by SHA-512, authenticates.
    const Secret key = kdbx::sha256({masterSeed, transformed.view()});
    const Secret hmacBase =
        kdbx::sha512({masterSeed, transformed.view(), std::string_view("\x01", 1)});

    // The inner header, then the XML, compressed together.
    const Secret streamKey(randomBytes(64));
    Secret inner;
    {
        // The 3 must equal the identifier written to field 1 of the inner header, and the key that
        // of field 2, or the reader would set up a different stream.
        kdbx::InnerStream stream(3, streamKey.view());
        const Secret xml = databaseXml(entries, stream);
        std::string innerHeader;
        appendField(innerHeader, 1, littleEndianBytes<std::uint32_t>(3));
        appendField(innerHeader, 2, streamKey.view());
        appendField(innerHeader, 0, {});
        // Header and XML are joined in a Secret of the exact final size, so no growing buffer
        // leaves copies of the plain text behind.
        Secret plain = Secret::zeros(innerHeader.size() + xml.size());
        std::memcpy(plain.data(), innerHeader.data(), innerHeader.size());
        std::memcpy(plain.data() + innerHeader.size(), xml.data(), xml.size());
        // It holds the stream key, and a plain string does not clear itself.
        password::wipe(innerHeader);
        inner = gzipOf(plain.view());
    }
    const std::string cipher = kdbx::encrypt(
        chacha ? kdbx::CipherKind::ChaCha20 : kdbx::CipherKind::Aes256Cbc, key, iv, inner.view());

    // The file is the header, its SHA-256, its HMAC and then the blocks. The hash can be checked
    // without a password, the HMAC only with it.
    std::string out = header;
    out += kdbx::sha256({header}).view();
    out += viewOf(kdbx::hmacSha256(blockKey(hmacBase, UINT64_MAX), {header}));
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::uint64_t index = 0;
    // For 2.5 MiB the blocks are 1 MiB, 1 MiB, 0.5 MiB and an empty one that ends the file. By
    // then pos is 3 MiB, and min brings it back to the end, as substr raises for a start beyond
    // it.
    for (std::size_t pos = 0;; pos += kBlock, ++index) {
        const std::string_view data =
            std::string_view(cipher).substr(std::min(pos, cipher.size()), kBlock);
        const std::string size =
            littleEndianBytes<std::uint32_t>(static_cast<std::uint32_t>(data.size()));
        std::string k = blockKey(hmacBase, index);
        // Covers the number, the size and the data. The number is not stored; the reader counts
        // for itself, so missing or swapped blocks do not match.
        out += viewOf(kdbx::hmacSha256(k, {littleEndianBytes(index), size, data}));
        password::wipe(k);
        out += size;
        out += data;
        // Tested after writing, so the empty last block gets its HMAC too, and a file cut off
        // between two blocks is recognised as incomplete.
        if (data.empty()) {
            return out;
        }
    }
}

std::vector<KeePassEntry> readKdbx(std::string_view bytes, const password::Secret& password,
                                   const KdbxLimits& limits) {
    wipePugiPages();
    // The signature takes 8 bytes and the version the next 4, read just below.
    if (!isKdbx(bytes) || bytes.size() < 12) {
        throw TransferError("KeePass のデータベースではありません。");
    }
    const auto version = littleEndian<std::uint32_t>(bytes.substr(8));
    // The upper 16 bits are the major version, the lower the minor: 0x00040001 is 4.1. Minor
    // versions are not told apart.
    const std::uint32_t major = version >> 16;
    if (major != 3 && major != 4) {
        throw TransferError("この KeePass データベースの版 " + std::to_string(major) + "." +
                            std::to_string(version & 0xFFFF) +
                            " は読めません（読めるのは 3.x と 4.x です）。");
    }
    std::size_t pos = 12;
    // Version 3 gives field lengths in 2 bytes, version 4 in 4. Afterwards pos is at the first
    // byte behind the header.
    const auto fields = readFields(bytes, pos, major == 3 ? 2 : 4, "ヘッダー");
    // Runs from the signature to the end field, the exact bytes over which the header's hash is
    // taken.
    const std::string_view header = bytes.substr(0, pos);

    std::string_view cipherId, masterSeed, iv, streamKey, startBytes;
    std::uint32_t compression = 0;
    std::uint32_t streamId = 0;
    Kdf kdf{Kdf::Kind::AesKdf, {}, 0, {}};
    bool haveKdf = false;
    // When a field is repeated, the last one counts; unknown fields are ignored. Nothing is judged
    // until all have been read, so their order does not matter.
    for (const auto& f : fields) {
        switch (f.id) {
            case 2:
                cipherId = f.data;
                break;
            case 3:
                compression = numberField<std::uint32_t>(f, "圧縮の指定");
                break;
            case 4:
                masterSeed = f.data;
                break;
            case 5:
                // Version 3 keeps the seed and rounds of AES-KDF in fields of their own. Version 4
                // has them in the dictionary of field 11, so fields 5 and 6 are ignored there.
                if (major == 3) {
                    kdf.seed = f.data;
                    haveKdf = true;
                }
                break;
            case 6:
                if (major == 3) {
                    kdf.rounds = numberField<std::uint64_t>(f, "変換の回数");
                }
                break;
            case 7:
                iv = f.data;
                break;
            case 8:
                streamKey = f.data;
                break;
            case 9:
                startBytes = f.data;
                break;
            case 10:
                streamId = numberField<std::uint32_t>(f, "内側の暗号の指定");
                break;
            case 11:
                if (major == 4) {
                    kdf = kdfOf(readVariants(f.data));
                    haveKdf = true;
                }
                break;
            default:
                break;
        }
    }
    kdbx::CipherKind cipherKind{};
    if (cipherId == kAes256) {
        cipherKind = kdbx::CipherKind::Aes256Cbc;
    } else if (cipherId == kChaCha20) {
        cipherKind = kdbx::CipherKind::ChaCha20;
    } else if (cipherId == kTwofish) {
        // Recognised only to say what the user can do about it; the branch below covers unknown
        // ciphers.
        throw TransferError(
            "この KeePass データベースは Twofish で暗号化されていて、読めません。KeePassXC "
            "などで暗号を AES-256 か ChaCha20 に変えてから書き出してください。");
    } else {
        throw TransferError(
            "この KeePass データベースの暗号は、このプログラムでは読めない方式です。");
    }
    // The length depends on the cipher, which may come after the initial value in the header,
    // hence the check here and not in the loop.
    if (iv.size() != (cipherKind == kdbx::CipherKind::Aes256Cbc ? 16U : 12U)) {
        throw unreadable("暗号の初期値の長さが違います");
    }
    if (masterSeed.size() != 32 || !haveKdf) {
        throw unreadable("ヘッダーに鍵の種がありません");
    }
    if (compression > 1) {
        throw unreadable("圧縮の方式 " + std::to_string(compression) + " は読めません");
    }
    // Version 3 needs both: the start bytes are the test of the password, and the stream key has
    // no inner header to come from.
    if (major == 3 && (startBytes.size() != 32 || streamKey.empty())) {
        throw unreadable("ヘッダーが足りません");
    }
    checkLimits(kdf, limits);

    const Secret transformed = transformedKey(kdf, password);
    const Secret key = kdbx::sha256({masterSeed, transformed.view()});
    Secret payload;  // decrypted, before decompression
    if (major == 4) {
        const Secret hmacBase =
            kdbx::sha512({masterSeed, transformed.view(), std::string_view("\x01", 1)});
        // 64 is the SHA-256 and the HMAC of the header, 32 bytes each. The size is tested first,
        // so the views that follow stay in range. The HMAC depends on the password, which is thus
        // checked before anything is decrypted.
        if (bytes.size() - pos < 64 ||
            !password::sameBytes(bytes.substr(pos, 32), kdbx::sha256({header}).view()) ||
            !password::sameBytes(
                bytes.substr(pos + 32, 32),
                viewOf(kdbx::hmacSha256(blockKey(hmacBase, UINT64_MAX), {header})))) {
            throw KdbxPasswordError();
        }
        pos += 64;
        std::string cipher;
        for (std::uint64_t index = 0;; ++index) {
            // 36 is the HMAC of 32 bytes and the size of 4.
            if (bytes.size() - pos < 36) {
                throw KdbxPasswordError();
            }
            const std::string_view mac = bytes.substr(pos, 32);
            const std::string_view sizeBytes = bytes.substr(pos + 32, 4);
            const auto size = littleEndian<std::uint32_t>(sizeBytes);
            pos += 36;
            if (bytes.size() - pos < size) {
                throw KdbxPasswordError();
            }
            const std::string_view data = bytes.substr(pos, size);
            pos += size;
            std::string k = blockKey(hmacBase, index);
            const bool good = password::sameBytes(
                mac, viewOf(kdbx::hmacSha256(k, {littleEndianBytes(index), sizeBytes, data})));
            password::wipe(k);
            if (!good) {
                throw KdbxPasswordError();
            }
            // Tested after the HMAC, so only a genuine empty block ends the list. A file without
            // one runs into the size check above.
            if (size == 0) {
                break;
            }
            cipher += data;
        }
        // The blocks merely divide one ciphertext, so they are joined before decryption;
        // decrypting each for itself would start the cipher anew in the middle.
        if (!kdbx::decrypt(cipherKind, key, iv, cipher, payload)) {
            throw KdbxPasswordError();
        }
    } else {
        Secret plain;
        // Version 3 has no HMAC. Instead the plain text starts with 32 bytes that the header also
        // states, and a wrong password yields others.
        if (!kdbx::decrypt(cipherKind, key, iv, bytes.substr(pos), plain) || plain.size() < 32 ||
            !password::sameBytes(plain.view().substr(0, 32), startBytes)) {
            throw KdbxPasswordError();
        }
        // The hashed blocks: index, SHA-256, size, data; the last of size 0.
        const std::string_view blocks = plain.view().substr(32);
        std::size_t at = 0;
        std::size_t total = 0;
        std::vector<std::string_view> parts;
        for (std::uint32_t index = 0;; ++index) {
            // 40 is the block's number (4), hash (32) and size (4). The numbers must run 0, 1, 2
            // without a gap, so a missing or repeated block is noticed.
            if (blocks.size() - at < 40 ||
                littleEndian<std::uint32_t>(blocks.substr(at)) != index) {
                throw KdbxPasswordError();
            }
            const std::string_view hash = blocks.substr(at + 4, 32);
            const auto size = littleEndian<std::uint32_t>(blocks.substr(at + 36));
            at += 40;
            if (blocks.size() - at < size) {
                throw KdbxPasswordError();
            }
            const std::string_view data = blocks.substr(at, size);
            at += size;
            if (size == 0) {
                // The last block has no data to hash, and its hash field must be all zeros.
                if (hash.find_first_not_of('\0') != std::string_view::npos) {
                    throw KdbxPasswordError();
                }
                break;
            }
            if (!password::sameBytes(hash, kdbx::sha256({data}).view())) {
                throw KdbxPasswordError();
            }
            // Views into plain; the data is copied once the total is known, so the payload is
            // allocated a single time at its final size.
            parts.push_back(data);
            total += size;
        }
        payload = Secret::zeros(total);
        std::size_t offset = 0;
        for (const auto part : parts) {
            std::memcpy(payload.data() + offset, part.data(), part.size());
            offset += part.size();
        }
    }

    Secret content;
    if (compression == 1) {
        if (!gunzip(payload.view(), content)) {
            throw KdbxPasswordError();
        }
    } else {
        // gunzip applies this limit to compressed contents; uncompressed ones need their own
        // check.
        if (payload.size() > kLargestImport) {
            throw TransferError("この KeePass データベースの中身は大きすぎます（" +
                                mebibytes(kLargestImport) + " まで）。");
        }
        content = std::move(payload);
    }
    // The compressed copy is no longer needed once content is filled, so it does not stay in
    // memory while the XML is parsed.
    payload.clear();

    std::string_view xml = content.view();
    std::string innerKey(streamKey);
    // In version 4 the content begins with an inner header, whose stream identifier and key
    // replace those of the outer one. Version 3 goes on with the outer values and has the XML from
    // the first byte.
    if (major == 4) {
        std::size_t at = 0;
        const auto innerFields = readFields(xml, at, 4, "内側のヘッダー");
        for (const auto& f : innerFields) {
            if (f.id == 1 && f.data.size() == 4) {
                streamId = littleEndian<std::uint32_t>(f.data);
            } else if (f.id == 2) {
                // Cleared before the assignment, which may move to a new buffer and leave the old
                // bytes behind.
                password::wipe(innerKey);
                innerKey = f.data;
            }
        }
        xml = xml.substr(at);
    }
    kdbx::InnerStream stream(streamId, innerKey);
    // The stream has been set up from the key, so the plain string copy can be cleared.
    password::wipe(innerKey);

    // Parsed where it stands, in the content, which outlives the document and is wiped with it.
    pugi::xml_document document;
    // The parser needs writable memory, but xml is a read-only view, so the same place is reached
    // through content: offset 0 in version 3, the length of the inner header in version 4.
    const auto result =
        parseKeePassXml(document, {content.data() + (xml.data() - content.data()), xml.size()});
    if (!result) {
        throw unreadable("中の XML が正しくありません: " + std::string(result.description()));
    }
    const auto file = document.child("KeePassFile");
    if (!file || !file.child("Root")) {
        throw unreadable("中の XML に KeePassFile と Root がありません");
    }
    // A version 3 header is covered by no HMAC, but the XML may state its SHA-256, which is
    // compared when present. In version 4 the header was checked before decryption.
    if (major == 3) {
        const std::string_view stated = file.child("Meta").child("HeaderHash").text().get();
        if (!stated.empty()) {
            std::array<unsigned char, 32> hash{};
            if (!password::decodeBase64(stated, hash) ||
                !password::sameBytes(viewOf(hash), kdbx::sha256({header}).view())) {
                throw KdbxPasswordError();
            }
        }
    }
    // Comes before the entries are collected, which would otherwise get the hidden Base64 text as
    // passwords. It starts at the document itself, so that the stream meets every protected value
    // from the first on.
    revealProtected(document, stream, 0);
    return keePassEntries(file);
}

}  // namespace transfer
