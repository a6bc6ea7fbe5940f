/*
 * Checks the digest functions against fixed vectors: Md5Hex in either letter case, Sha1, and
 * Sha256 fed whole or in two pieces. Then it compares the three text digests, SignDigest, TextMD5
 * and DeviceMD5, which differ in letter case and in the bytes they hash for non-ASCII text.
 */
#include "codec/digest.h"

#include <gtest/gtest.h>

#include "codec/text_forms.h"
#include "test_util.h"

namespace orlo {
namespace {

TEST(Md5Hex, Rfc1321Suite) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The first row is the empty string, so the padding-only block is checked too.
    for (const auto& [input, hex] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(Md5Hex(AsBytes(input), HexCase::Lower), hex);
    }
}

TEST(Md5Hex, UpperCaseUsesCapitalLetters) {
    EXPECT_EQ(Md5Hex(AsBytes("abc"), HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Sha1, Fips180Vector) { EXPECT_EQ(test::ToHex(Sha1(AsBytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d"); }

TEST(Sha256, Fips180Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [input, hex] : cases) {
        SCOPED_TRACE(input);
        Sha256 digest;
        digest.Update(AsBytes(input));
        EXPECT_EQ(digest.HexDigest(), hex);
    }
}

// Splits at every point from 0 to 56, empty pieces included, so Update must give the digest of the
// whole however the bytes arrive.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string input = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (std::size_t split = 0; split <= input.size(); ++split) {
        SCOPED_TRACE(split);
        Sha256 digest;
        digest.Update(AsBytes(std::string_view(input).substr(0, split)));
        digest.Update(AsBytes(std::string_view(input).substr(split)));
        EXPECT_EQ(digest.HexDigest(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    }
}

// For ASCII text all three digests hash the same bytes. SignDigest and DeviceMD5 give the same
// lower-case text, and TextMD5 is the upper-case form of it.
TEST(TextDigests, AsciiTextDiffersOnlyInLetterCase) {
    const std::string text = "appid=10086&time=1700000000&key=Secret";
    const std::string sign = SignDigest(text);
    const std::string upper = TextMD5(text);
    ASSERT_EQ(sign.size(), 32u);
    EXPECT_EQ(sign, DeviceMD5(text));
    for (std::size_t i = 0; i < sign.size(); ++i) {
        EXPECT_EQ(std::toupper(static_cast<unsigned char>(sign[i])), upper[i]);
    }
    // Upper-casing is only visible because the digest holds at least one letter a–f, which this
    // input's digest does.
    EXPECT_NE(sign, upper);  // the digest holds letters, so case must show
}

// The digests differ on non-ASCII text. SignDigest hashes "?" in place of the character, while
// TextMD5 and DeviceMD5 hash the two bytes the test gives for it, in upper-case and lower-case hex
// respectively.
TEST(TextDigests, EachUsesItsByteForm) {
    const std::string text = "name=\xE5\xBC\xA0";  // name=U+5F20
    EXPECT_EQ(SignDigest(text), SignDigest("name=?"));
    EXPECT_EQ(SignDigest(text), Md5Hex(AsBytes("name=?"), HexCase::Lower));
    EXPECT_EQ(TextMD5(text), Md5Hex(AsBytes("name=\xD5\xC5"), HexCase::Upper));
    EXPECT_EQ(DeviceMD5(text), Md5Hex(AsBytes("name=\xD5\xC5"), HexCase::Lower));
}

}  // namespace
}  // namespace orlo
