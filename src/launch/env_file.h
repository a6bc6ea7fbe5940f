// env.json beside the game client: the marker "4meJnPyl" then the JSON text's UTF-8 bytes
// under XXTEA with the hand-off key.
#pragma once
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "codec/result.h"

namespace orlo {

Bytes EncodeEnvFile(std::string_view json_text);
Result<std::string> DecodeEnvFile(ByteView file);

}  // namespace orlo
