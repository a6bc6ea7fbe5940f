// MD5 digests as the services and peers expect them: the byte form and letter case differ.
// SHA-256 for the operator's package lists, fed in pieces so large packages are never whole.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace orlo {

enum class HexCase { Lower, Upper };

std::string Md5Hex(ByteView data, HexCase hex_case);
Bytes Sha1(ByteView data);

std::string SignDigest(std::string_view text);  // lower hex MD5 of the ASCII form
std::string TextMD5(std::string_view text);     // upper hex MD5 of the ANSI form
std::string DeviceMD5(std::string_view text);   // lower hex MD5 of the ANSI form

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(ByteView data);
    // Lower-case hex of the digest of everything fed so far; feeding ends with it.
    std::string HexDigest();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orlo
