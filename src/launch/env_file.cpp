/*
 * Builds and reads env.json: encoding puts the marker in front of the XXTEA-enciphered JSON, and
 * decoding checks and strips the marker before deciphering the rest with the same key.
 */
#include "launch/env_file.h"

#include "codec/secrets.h"
#include "codec/xxtea.h"

namespace orlo {

Bytes EncodeEnvFile(std::string_view json_text) {
    Bytes out(secrets::kEnvFileMarker.begin(), secrets::kEnvFileMarker.end());
    Bytes body = XXTeaEncrypt(AsBytes(json_text), AsBytes(secrets::kEnvFileKey));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Result<std::string> DecodeEnvFile(ByteView file) {
    if (file.size() < secrets::kEnvFileMarker.size() ||
        AsString(file.first(secrets::kEnvFileMarker.size())) != secrets::kEnvFileMarker) {
        return Result<std::string>::Fail("not an env.json file: the marker \"4meJnPyl\" is missing");
    }
    Bytes plain = XXTeaDecrypt(file.subspan(secrets::kEnvFileMarker.size()), AsBytes(secrets::kEnvFileKey));
    // An empty deciphered body is treated as a failure, not as empty JSON text.
    if (plain.empty()) return Result<std::string>::Fail("env.json does not decipher (damaged or another key)");
    return AsString(plain);
}

}  // namespace orlo
