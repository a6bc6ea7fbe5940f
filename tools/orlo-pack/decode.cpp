/*
 * Turns the launcher's enciphered files into readable text. env.json and the server list cache go
 * through their codecs, and the start record through DecryptLaunchRecord then
 * DecodeClientStartRecord; errors from those steps are passed on unchanged. The Value functions
 * give JSON values, and the text functions indent them, keeping non-JSON text as deciphered.
 */
#include "decode.h"

#include <nlohmann/json.hpp>

#include "catalogue/server_list_cache.h"
#include "codec/blowfish_phrase.h"
#include "launch/env_file.h"
#include "launch/start_record.h"

namespace orlo::pack {
namespace {

std::string Shown(const nlohmann::ordered_json& json) {
    // Indent of 2, non-ASCII characters left as they are, and invalid UTF-8 replaced instead of
    // throwing.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Text that is not JSON is kept as it came out of the cipher.
nlohmann::ordered_json JsonOrText(const std::string& text) {
    // Parses without exceptions; on failure the value is discarded and the text is returned
    // wrapped as a JSON string.
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) return text;
    return json;
}

// JSON is shown indented and with its characters as they are.
std::string Readable(const std::string& text) {
    auto json = JsonOrText(text);
    // A string here means the text was not JSON, or was itself a JSON string literal; either way
    // the original text is shown unchanged.
    if (json.is_string()) return text;
    return Shown(json);
}

// Strips trailing CR, LF and spaces, then leading spaces and quotes and trailing quotes;
// "\"abc\"\r\n" gives "abc", and "\"\"" gives "" because start is clamped to the emptied text.
std::string Trimmed(ByteView bytes) {
    std::string text = AsString(bytes);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '"')) ++start;
    while (!text.empty() && text.back() == '"') text.pop_back();
    return text.substr(std::min(start, text.size()));
}

}  // namespace

Result<std::string> DecodeEnvJsonFile(ByteView file) {
    auto text = DecodeEnvFile(file);
    if (!text) return text;
    return Readable(*text);
}

Result<nlohmann::ordered_json> DecodeEnvJsonValue(ByteView file) {
    auto text = DecodeEnvFile(file);
    if (!text) return Result<nlohmann::ordered_json>::Fail(text.error());
    return JsonOrText(*text);
}

Result<std::string> DecodeCacheFile(ByteView file) {
    auto text = DecodeServerListCache(AsString(file));
    if (!text) return text;
    return Readable(*text);
}

Result<nlohmann::ordered_json> DecodeStartRecordValue(ByteView command_line) {
    using R = Result<nlohmann::ordered_json>;
    // The command line may carry quotes or a line end, hence the trim before deciphering.
    auto bytes = DecryptLaunchRecord(Trimmed(command_line));
    if (!bytes) return R::Fail(bytes.error());
    auto record = DecodeClientStartRecord(*bytes);
    if (!record) return R::Fail(record.error());
    const TClientStartRecord& r = *record;
    // ordered_json keeps the fields in this order in the output.
    nlohmann::ordered_json json = {
        {"ServerName", r.ServerName},
        {"ServerIP", r.ServerIP},
        {"ServerKey", r.ServerKey},
        {"ResourceFolder", r.ResourceFolder},
        {"Port", r.Port},
        {"FullScreen", r.FullScreen},
        {"WaitVBlank", r.WaitVBlank},
        {"Accel3D", r.Accel3D},
        {"EnabledMini", r.EnabledMini},
        {"Width", r.Width},
        {"Height", r.Height},
        {"NotClassicUI", r.NotClassicUI},
        {"ClientType", r.ClientType},
        {"AutoClientType", r.AutoClientType},
        {"Marker375", r.Marker375},
        {"AssistantKind", r.AssistantKind},
        {"Extra", r.Extra},
    };
    return json;
}

Result<std::string> DecodeStartRecordText(ByteView command_line) {
    auto json = DecodeStartRecordValue(command_line);
    if (!json) return Result<std::string>::Fail(json.error());
    return Shown(*json);
}

}  // namespace orlo::pack
