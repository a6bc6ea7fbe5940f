/*
 * Converts between the raw component stream and the block stored for it. Decoding deciphers the
 * block with the skin pass-phrase and then inflates the zlib data in fixed-size chunks, with a cap
 * on the output. Encoding checks for the "TPF0" signature, compresses at the best level and then
 * enciphers.
 */
#include "skin/skin_block.h"

#include <zlib.h>

#include <cstdint>
#include <string>

#include "codec/blowfish_phrase.h"
#include "codec/secrets.h"

namespace orlo::skin {
namespace {

// Inflated output passes through a stack buffer of this many bytes on each round.
constexpr size_t kInflateChunk = 32768;
// No skin comes near this; a block that inflates further is a decompression bomb.
constexpr size_t kMaxSkinStream = size_t{64} << 20;

}  // namespace

Result<Bytes> DecodeSkinBlock(ByteView block) {
    auto plain = BlowfishDecryptStream(block, secrets::kSkinPhrase);
    if (!plain) return Result<Bytes>::Fail("skin block does not decipher: " + plain.error());
    // Zero-initialised so zlib uses its default allocators.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Result<Bytes>::Fail("zlib cannot start");
    Bytes out;
    std::uint8_t chunk[kInflateChunk];
    // zlib's input pointer is not const, but inflate only reads through it.
    z.next_in = const_cast<Bytef*>(plain->data());
    z.avail_in = static_cast<uInt>(plain->size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Any zlib error ends the loop, and rc keeps that code for the message.
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // The cap is checked after each chunk is appended, so the output may pass kMaxSkinStream
        // by up to one chunk before it is refused; the refusal is reported as Z_MEM_ERROR.
        if (out.size() > kMaxSkinStream) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Inflate still wanting data when all input is used and the output has room means the
        // stream is cut short; this is reported as Z_BUF_ERROR.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_BUF_ERROR;  // the stream ends early
            break;
        }
    }
    // Called on every path after a successful init, success or failure, so zlib's state is always
    // freed. Bytes after the end of the stream are ignored.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return Result<Bytes>::Fail("skin block does not inflate (zlib " + std::to_string(rc) + ")");
    return out;
}

Result<Bytes> EncodeSkinBlock(ByteView component_stream) {
    if (component_stream.size() < 4 || AsString(component_stream.first(4)) != "TPF0") {
        return Result<Bytes>::Fail("the skin is not a compiled component stream (it must begin with \"TPF0\")");
    }
    // compressBound is the worst-case size, so the buffer always suffices; it is then cut to the
    // size compress2 reports.
    uLongf bound = compressBound(static_cast<uLong>(component_stream.size()));
    Bytes packed(bound);
    if (compress2(packed.data(), &bound, component_stream.data(), static_cast<uLong>(component_stream.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return Result<Bytes>::Fail("cannot compress the skin");
    }
    packed.resize(bound);
    return BlowfishEncryptBytes(packed, secrets::kSkinPhrase);
}

}  // namespace orlo::skin
