/*
 * Builds the JSON the game client reads, masks its tokens and keys for the trace, and writes it
 * enciphered where the game type's client looks for it. WriteGameEnv is the entry point. It finds
 * the path with GameEnvPath and makes the file when it is missing. Then WriteEncipheredText
 * encodes the GameEnvJson text and replaces the file, tracing only the masked form.
 */
#include "launch/game_env.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "account/secret_mask.h"
#include "codec/secrets.h"
#include "core/trace.h"
#include "launch/env_file.h"
#include "platform/files.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Members whose values would let a reader of the trace sign in or sign requests.
bool IsEnvSecret(std::string_view name) {
    return IsSecretName(name) || name == "ext_token" || name == "signkey" || name == "sdkAppkey" ||
           name == "qqgame_appkey" || name == "qqgame_openkey";
}

// Leaves the key out when the value is empty, and a key already set keeps its earlier value; this
// is how an empty uid leaves ext_uid as the login id.
void PutWhenSet(Json& json, const char* key, const std::string& value) {
    if (!value.empty()) json[key] = value;
}

// The output is compact (indent -1), and non-ASCII is kept as UTF-8 rather than escaped. Invalid
// UTF-8 is replaced by U+FFFD instead of making dump throw.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string EnvResolution(std::string_view resolution) {
    std::string text = resolution.empty() ? std::string("1024*768") : std::string(resolution);
    // For example "1280*720" becomes "1280x720", and an empty choice becomes "1024x768".
    std::replace(text.begin(), text.end(), '*', 'x');
    return text;
}

std::string GameEnvJson(const GameEnvValues& v) {
    const AExecutableStructure& p = v.profile;
    const AccountState& a = v.account;
    const HandOffValues& h = v.hand_off;
    // An ordered_json object, so keys come out in the order they were first assigned; ext_uid, set
    // again below, keeps its first place.
    Json json = Json::object();
    json["channel"] = p.nGMChannel;
    json["gm"] = p.nGMNum;
    json["resolution"] = EnvResolution(v.resolution);
    json["serverId"] = v.server_id;
    json["oper_mode"] = 1;
    json["modlist"] = p.sGameAddress;
    json["signkey"] = p.sSignKey;
    json["user_name"] = a.username;
    json["small_user_name"] = a.small_user_name;
    json["user_id"] = a.user_id;
    json["original_user_id"] = a.original_user_id;
    json["token"] = a.token;
    json["juhe_small_id"] = a.small_id;
    json["ext_uid"] = a.login_user_id;
    json["juhe_subject"] = p.sSubject;
    json["juhe_game_id"] = p.sGameId;
    json["juhe_agent_id"] = p.sAgentId;
    json["juhe_place_id"] = p.sPlaceId;
    json["juhe_game_name"] = h.game_name;
    json["modID"] = h.mod_id;
    json["subModID"] = h.sub_mod_id;
    json["PCPlatform"] = "1";
    // The account service's own user id, when a login gave one, stands in for the login id.
    PutWhenSet(json, "ext_uid", a.uid);
    json["place_id"] = p.sPlaceId;
    json["promote_id"] = p.sPromoteId;
    json["ext_token"] = a.login_token;
    PutWhenSet(json, "sdkAppid", p.sSdkAppId);
    PutWhenSet(json, "sdkAppkey", p.sSdkAppKey);
    PutWhenSet(json, "sdkChannel", p.sSdkChannel);
    PutWhenSet(json, "CloseGameID", h.close_game_id);
    PutWhenSet(json, "baseUrl", h.base_url);
    // Slot i becomes param<i+1>: params[0] is param1 and params[4] is param5, and empty slots are
    // left out.
    for (std::size_t i = 0; i < h.params.size(); ++i)
        PutWhenSet(json, ("param" + std::to_string(i + 1)).c_str(), h.params[i]);
    // The QQ keys go in only as a set: if any one of the four values is empty, all seven keys are
    // left out.
    if (!h.qqgame_appid.empty() && !h.qqgame_appkey.empty() && !h.qqgame_openid.empty() && !h.qqgame_openkey.empty()) {
        json["IsTTQQ"] = 1;
        json["loadCancleClose"] = 1;
        json["pc_close_secoend_tips"] = 1;
        json["qqgame_appid"] = h.qqgame_appid;
        json["qqgame_appkey"] = h.qqgame_appkey;
        json["qqgame_openid"] = h.qqgame_openid;
        json["qqgame_openkey"] = h.qqgame_openkey;
    }
    PutWhenSet(json, "yx_extend", a.yx_extend);
    return Dump(json);
}

std::string MaskedGameEnvJson(std::string_view json_text) {
    // Parsed without exceptions, so text that is not a JSON object is shown only by its length,
    // e.g. "(12 bytes)".
    Json json = Json::parse(json_text, nullptr, false);
    if (!json.is_object()) return "(" + std::to_string(json_text.size()) + " bytes)";
    for (auto& [name, value] : json.items())
        if (IsEnvSecret(name) && value.is_string() && !value.get_ref<const std::string&>().empty()) value = kMasked;
    return Dump(json);
}

fs::path GameEnvPath(const fs::path& game_dir, std::string_view game_type) {
    // For example game_dir D:\g with "cq25D" gives D:\g\Tavro3D_Data\StreamingAssets\env.json.
    if (game_type == "cq25D") return game_dir / "Tavro3D_Data" / "StreamingAssets" / "env.json";
    return game_dir / "env.json";
}

bool WriteEncipheredText(const fs::path& path, std::string_view text) {
    const std::string shown = MaskedGameEnvJson(text);
    TraceF("写入文件 %s", platform::PathToUtf8(path).c_str());
    TraceF("原始内容 %s", shown.c_str());
    TraceF("UTF8Encode(%d)  %s", static_cast<int>(text.size()), shown.c_str());
    TraceF("Key(%d)   %s", static_cast<int>(secrets::kEnvFileKey.size()), std::string(secrets::kEnvFileKey).c_str());
    const Bytes file = EncodeEnvFile(text);
    const std::size_t cipher = file.size() - secrets::kEnvFileMarker.size();
    TraceF("Encrypt(%d)", static_cast<int>(cipher) - 1);
    // The cipher is under a key every launcher carries: the bytes would give the tokens away.
    TraceF("写入内容 %s(%d bytes)", std::string(secrets::kEnvFileMarker).c_str(), static_cast<int>(cipher));
    // The result decides between Written and Failed in WriteGameEnv.
    return platform::ReplaceFileContents(path, AsString(file));
}

EnvWrite WriteGameEnv(const fs::path& game_dir, std::string_view game_type, const GameEnvValues& values) {
    // The trace shows the choice as the player made it, with "*"; the env.json value uses "x".
    const std::string chosen = values.resolution.empty() ? std::string("1024*768") : std::string(values.resolution);
    TraceF("初始化游戏 %s", chosen.c_str());
    const fs::path path = GameEnvPath(game_dir, game_type);
    std::error_code ec;
    // Only the 3-D client's path lies below folders that may not exist yet. Errors are left in ec
    // and are caught by the existence check after the file is made.
    if (game_type == "cq25D") fs::create_directories(path.parent_path(), ec);
    const std::string where = platform::PathToUtf8(path);
    TraceF("文件 %s Resolution %s jsfn %s", where.c_str(), EnvResolution(values.resolution).c_str(), where.c_str());
    // Creating an empty file first tells apart a folder where no file can be made (NotCreated, and
    // the start goes on) from a file that exists but cannot be written (Failed).
    if (!fs::exists(path, ec)) std::ofstream(path, std::ios::binary).close();
    if (!fs::exists(path, ec)) {
        TraceF("无法创建文件 %s", where.c_str());
        return EnvWrite::NotCreated;
    }
    return WriteEncipheredText(path, GameEnvJson(values)) ? EnvWrite::Written : EnvWrite::Failed;
}

}  // namespace orlo
