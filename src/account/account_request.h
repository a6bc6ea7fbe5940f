// The account service's request layer: every account operation is a form POST of a signed
// parameter list whose "ext" entry packs a second list, answered by one JSON envelope.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "account/account_state.h"
#include "account/device_identity.h"
#include "codec/params_json.h"
#include "core/profile_record.h"
#include "platform/http.h"

namespace orlo {

// The service when the profile names none.
inline constexpr std::string_view kDefaultAccountService = "http://account.orlo-game.com";
// Account requests block the window: none may wait longer than this.
inline constexpr std::chrono::milliseconds kAccountRequestTimeLimit{15000};

// The profile's sReserved when it holds an http(s) address, else the built-in default.
std::string AccountServiceAddress(const AExecutableStructure& profile);

// What the requests read besides the account state.
struct AccountRequestContext {
    AExecutableStructure profile;
    int server_id = 0;
    DeviceValues device;
};

// The ten entries at the end of every extension list.
ParamPairs DeviceBlock(const AccountRequestContext& context);

// "ext" from the extension list, the signed list sorted case-insensitively, then "sign" last:
// the digest of the joined entries' ASCII form followed by the service's key.
ParamPairs BuildSignedParams(ParamPairs signed_list, const ParamPairs& extension);

// A name or value in a form body: UTF-8 bytes; letters, digits and "*-._" as they are, space as
// "+", every other byte %XX in upper case.
std::string FormEncode(std::string_view text);
std::string FormBody(const ParamPairs& params);

// The seven requests' lists, signed. Values come from the arguments, the account state and the
// context; nothing is sent here.
ParamPairs LoginRequest(const AccountState& state,
                        const AccountRequestContext& c,
                        const std::string& account,
                        const std::string& password);
ParamPairs PhoneCodeRequest(const AccountState& state,
                            const AccountRequestContext& c,
                            int code_type,
                            const std::string& phone);
ParamPairs ChangePasswordRequest(const AccountState& state,
                                 const AccountRequestContext& c,
                                 const std::string& account,
                                 const std::string& new_password,
                                 const std::string& confirmation,
                                 const std::string& old_password);
ParamPairs RealNameRequest(const AccountState& state,
                           const AccountRequestContext& c,
                           const std::string& truename,
                           const std::string& id_card,
                           const std::string& device_name,
                           const std::string& equipment_num);
ParamPairs SecLoginRequest(const AccountState& state, const AccountRequestContext& c, const std::string& small_id);
ParamPairs ThirdLoginUrlRequest(const AccountState& state, const AccountRequestContext& c, int third_login_type);
ParamPairs ThirdLoginResultRequest(const AccountState& state, const AccountRequestContext& c);

// How SendPost reaches the service and the player.
struct AccountTransport {
    std::function<platform::HttpResponse(const std::string& url, const std::string& body)> post;
    // A modal message captioned "提示" with the error icon.
    std::function<void(const std::string& message)> show_error;
};

struct PostResult {
    bool ok = false;
    std::string data;  // the envelope's "data" as JSON text (a text member: its plain text)
};

// Posts the list and checks the envelope; every failure is reported here (or silently, where
// the rules say so), never thrown.
PostResult SendPost(AccountState& state,
                    const AccountTransport& transport,
                    const std::string& url,
                    const std::string& failure_text,
                    const ParamPairs& params);

}  // namespace orlo
