/*
 * Wraps libgcrypt hashing. Hash computes a one-shot digest whose buffer is sized by the
 * algorithm's digest length. Md5Hex renders the bytes as hex in the chosen case, and Sha256 keeps
 * an open handle for incremental feeding. The three text helpers differ only in which byte form of
 * the text they hash and in the hex case. EnsureCryptoReady runs before any gcrypt use.
 */
#include "codec/digest.h"

#include <gcrypt.h>

#include "codec/crypto_init.h"
#include "codec/text_forms.h"

namespace orlo {

namespace {

Bytes Hash(int algo, ByteView data) {
    EnsureCryptoReady();
    Bytes out(gcry_md_get_algo_dlen(algo));
    gcry_md_hash_buffer(algo, out.data(), data.data(), data.size());
    return out;
}

}  // namespace

std::string Md5Hex(ByteView data, HexCase hex_case) {
    const char* digits = hex_case == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : Hash(GCRY_MD_MD5, data)) {
        // High nibble first, so the byte 0x3F becomes "3f" or "3F".
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

Bytes Sha1(ByteView data) { return Hash(GCRY_MD_SHA1, data); }

struct Sha256::State {
    gcry_md_hd_t handle = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    EnsureCryptoReady();
    gcry_md_open(&state_->handle, GCRY_MD_SHA256, 0);
}

// The handle opened in the constructor is released here, which is why copying is deleted.
Sha256::~Sha256() { gcry_md_close(state_->handle); }

void Sha256::Update(ByteView data) { gcry_md_write(state_->handle, data.data(), data.size()); }

std::string Sha256::HexDigest() {
    const unsigned char* digest = gcry_md_read(state_->handle, GCRY_MD_SHA256);
    std::string out;
    for (unsigned i = 0; i < gcry_md_get_algo_dlen(GCRY_MD_SHA256); ++i) {
        out += "0123456789abcdef"[digest[i] >> 4];
        out += "0123456789abcdef"[digest[i] & 0x0F];
    }
    return out;
}

std::string SignDigest(std::string_view text) { return Md5Hex(AsBytes(AsciiForm(text)), HexCase::Lower); }

std::string TextMD5(std::string_view text) { return Md5Hex(AsBytes(AnsiForm(text)), HexCase::Upper); }

std::string DeviceMD5(std::string_view text) { return Md5Hex(AsBytes(AnsiForm(text)), HexCase::Lower); }

}  // namespace orlo
