// Shows what the launcher's hand-off and cache files hold, as readable UTF-8 JSON. The test
// game clients report what they were handed with the same code.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bytes.h"
#include "codec/result.h"

namespace orlo::pack {

Result<std::string> DecodeEnvJsonFile(ByteView file);
Result<std::string> DecodeCacheFile(ByteView file);
Result<std::string> DecodeStartRecordText(ByteView command_line);

// The same as values: env.json's JSON (a string when the deciphered text is not JSON) and the
// start record's fields by name.
Result<nlohmann::ordered_json> DecodeEnvJsonValue(ByteView file);
Result<nlohmann::ordered_json> DecodeStartRecordValue(ByteView command_line);

}  // namespace orlo::pack
