/*
 * Checks the skin block codec. EncodeSkinBlock and DecodeSkinBlock must round-trip compiled
 * component streams, and encoding must refuse anything that does not start with TPF0. Decoding
 * must name the stage that failed. The helpers build decoder input directly: Enciphered wraps
 * arbitrary bytes with the skin phrase so they reach the inflate stage, Compressed makes a whole
 * zlib stream, and CompressedZeros deflates a long zero run piece by piece. Decoder errors are
 * compared only up to the expected reason, so any detail after it may vary.
 */
#include "skin/skin_block.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "codec/blowfish_phrase.h"
#include "codec/secrets.h"

namespace orlo::skin {
namespace {

using namespace std::string_literals;

// Copies the string's chars into Bytes, so NULs inside an s-suffixed literal stay in the data.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Enciphered as the launcher's block is, around bytes that need not be a good zlib stream.
Bytes Enciphered(ByteView plain) { return BlowfishEncryptBytes(plain, secrets::kSkinPhrase); }

// compressBound gives the worst-case size, and compress2 writes the real length back into size, so
// the buffer is then shrunk to it.
Bytes Compressed(ByteView plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// `total` zero bytes under zlib, made a megabyte at a time so the test never holds them whole.
Bytes CompressedZeros(std::size_t total) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    const Bytes zeros(std::size_t{1} << 20, 0);
    Bytes out;
    std::uint8_t chunk[16384];
    // Each pass feeds at most one megabyte. For example, 64 MiB + 1 takes 64 full passes and then
    // a one-byte pass, and only that last pass has left at zero and asks for Z_FINISH.
    for (std::size_t left = total;;) {
        const std::size_t now = std::min(left, zeros.size());
        left -= now;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(now);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled chunk means deflate may hold more output, so the loop drains until a
        // pass leaves space unused.
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
        if (left == 0) break;
    }
    deflateEnd(&z);
    return out;
}

// Three streams are tried: the bare signature, a root with empty property and child lists, and one
// over 100,000 bytes. The block must also differ from its input.
TEST(SkinBlock, DecodingGivesBackWhatWasEncoded) {
    std::string large = "TPF0";
    // Past one 32 KiB inflate chunk, and not a whole number of them.
    for (int i = 0; large.size() < 100'000; ++i) large += std::to_string(i * 7919);
    // The s-suffixed literal keeps the two trailing NULs that end the root's properties and
    // children.
    for (const std::string& stream : {std::string("TPF0"), "TPF0\x06TuForm\x08MainForm\0\0"s, large}) {
        SCOPED_TRACE(stream.size());
        auto block = EncodeSkinBlock(B(stream));
        ASSERT_TRUE(block) << block.error();
        EXPECT_NE(*block, B(stream));
        auto decoded = DecodeSkinBlock(*block);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, B(stream));
    }
}

// All four inputs fail the same signature check with the same message: empty input, a three-byte
// start, a lower-case signature, and a form in text form.
TEST(SkinBlock, OnlyACompiledStreamIsEncoded) {
    for (const std::string& stream :
         {std::string(), std::string("TPF"), std::string("tpf0 lower case"), std::string("object MainForm: TuForm")}) {
        SCOPED_TRACE(stream);
        auto block = EncodeSkinBlock(B(stream));
        ASSERT_FALSE(block);
        EXPECT_EQ(block.error(), "the skin is not a compiled component stream (it must begin with \"TPF0\")");
    }
}

// In zlib's codes, -5 is Z_BUF_ERROR, -3 is Z_DATA_ERROR and -4 is Z_MEM_ERROR. The empty block is
// refused by inflate rather than by the decipher step.
TEST(SkinBlock, BadBlocksAreRefusedWithTheReason) {
    const Bytes good = Compressed(B("TPF0\x06TuForm\x08MainForm\0\0"s));
    // Dropping the last three bytes cuts into the zlib trailer, so inflate runs out of input
    // before the stream ends.
    const Bytes cut(good.begin(), good.end() - 3);
    struct Case {
        const char* what;
        Bytes block;
        std::string error;
    };
    const Case cases[] = {
        {"no bytes at all", Bytes(), "skin block does not inflate (zlib -5)"},
        {"shorter than the chaining value", B("1234567"), "skin block does not decipher: "},
        {"not zlib inside", Enciphered(B("not a zlib stream")), "skin block does not inflate (zlib -3)"},
        {"zlib cut off", Enciphered(cut), "skin block does not inflate (zlib -5)"},
        {"zlib without its end", Enciphered(Bytes(good.begin(), good.begin() + 2)),
         "skin block does not inflate (zlib -5)"},
        // A decompression bomb: refused once it passes 64 MiB, not inflated to the end.
        {"inflates past the cap", Enciphered(CompressedZeros((std::size_t{64} << 20) + 1)),
         "skin block does not inflate (zlib -4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = DecodeSkinBlock(c.block);
        ASSERT_FALSE(decoded);
        // Only a prefix is compared because the decipher error carries detail after its colon.
        EXPECT_EQ(decoded.error().substr(0, c.error.size()), c.error);
    }
    // Right at the cap still decodes.
    auto at_cap = DecodeSkinBlock(Enciphered(CompressedZeros(std::size_t{64} << 20)));
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(at_cap->size(), std::size_t{64} << 20);
}

}  // namespace
}  // namespace orlo::skin
