// Built-in secrets shared with the peers (orlo-devserver uses the same values). Kept in one
// place so an operator build can change them together.
#pragma once
#include <string_view>

namespace orlo::secrets {

extern const std::string_view kSharedPhrase;        // 219 characters: server-list cache, key texts
extern const std::string_view kLaunchPhrase;        // 73 characters: classic client start record
extern const std::string_view kProfileOuterPhrase;  // applied last when packing, first when reading
extern const std::string_view kProfileInnerPhrase;
extern const std::string_view kSkinPhrase;
extern const std::string_view kCoderDefaultPassWord;  // 23 characters: message coder start key
extern const std::string_view kListServiceKey;        // 16 characters: list-service request signatures
extern const std::string_view kAccountServiceKey;     // 64 characters: account-service request signatures
// The enciphered server list and env.json both begin with this marker; XXTEA under the key follows.
extern const std::string_view kEnvFileMarker;  // 8 characters
extern const std::string_view kEnvFileKey;     // 10 characters
// The game server's login exchange: its challenge is enciphered under the first pass-phrase,
// the launcher's answer under the second. Both are kept enciphered with the shared phrase.
extern const std::string_view kChallengeKeyText;  // 112 characters of Base64
extern const std::string_view kAnswerKeyText;     // 60 characters of Base64

}  // namespace orlo::secrets
