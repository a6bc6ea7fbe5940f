/*
 * Signs the player in against the account service. Each flow builds a signed request from
 * AccountState and the current context, posts it through SendPost and, on success, writes the
 * parsed answer back into the shared AccountState. When the answer's is_real is non-zero, a
 * password login that carries sub-accounts opens the chooser. The chooser's confirm handler runs
 * the sub-account login and then starts the game. Otherwise the game starts directly. A login code
 * request arms a countdown on the code button, which PhoneCountdownTick drives through
 * TLoginTimers.
 */
#include "account/login_flows.h"

#include "account/secret_mask.h"
#include "codec/json_read.h"
#include "core/trace.h"

namespace orlo {
namespace {

// Sixty seconds, matching the "60" caption set when the countdown starts.
constexpr std::uint32_t kCodeWaitMs = 60000;
// Only this code_type arms the countdown and updates the stored code_type.
constexpr int kLoginCode = 5;

nlohmann::json ObjectOf(const std::string& text) {
    std::optional<nlohmann::json> doc = json_read::ParseObject(text);
    // A data text that is not an object becomes an empty object, so the lookups below always run
    // against an object.
    return doc ? std::move(*doc) : nlohmann::json::object();
}

const nlohmann::json* ObjectMember(const nlohmann::json& obj, std::string_view key) {
    const nlohmann::json* member = json_read::Find(obj, key);
    // A member that exists but is not an object counts as absent, so a string or null "ext" takes
    // the same branch as no "ext".
    return member && member->is_object() ? member : nullptr;
}

}  // namespace

std::vector<TSmallInfo> SmallAccountsOf(const nlohmann::json& small_list) {
    std::vector<TSmallInfo> out;
    if (!small_list.is_array()) return out;
    for (const nlohmann::json& element : small_list) {
        TSmallInfo info;
        info.username = json_read::Text(element, "username");
        info.nickname = json_read::Text(element, "nickname");
        // Only a missing nickname falls back. Example: {"username":"a"} gives nickname "a", while
        // {"username":"a","nickname":""} keeps "".
        if (!json_read::Find(element, "nickname") && !info.username.empty()) info.nickname = info.username;
        info.smallId = json_read::Text(element, "small_id");
        info.stk = json_read::Text(element, "small_token");
        out.push_back(std::move(info));
    }
    return out;
}

TLoginFlows::TLoginFlows(AccountState& state, LoginEnvironment env, platform::EventLoop& loop)
    : state_(state),
      env_(std::move(env)),
      timers_(std::make_unique<TLoginTimers>([this] { PhoneCountdownTick(); }, [] {}, loop)) {}

void TLoginFlows::StartWhileSignedOut(const std::string& account,
                                      const std::string& password,
                                      std::string& remembered_account) {
    // The account is remembered and the password stored before validation, so a rejected attempt
    // still keeps what was typed.
    remembered_account = account;
    state_.password = password;
    if (account.empty()) {
        env_.transport.show_error("用户名不能为空！");
        return;
    }
    if (password.empty()) {
        env_.transport.show_error("密码不能为空！");
        return;
    }
    LoginParam(account, password);
}

void TLoginFlows::PhoneLbMouseDown(const std::string& phone) { PhoneCodeParam(kLoginCode, phone); }

bool TLoginFlows::PhoneCodeParam(int code_type, const std::string& phone) {
    TraceF("发送手机短信 [%d]%s", code_type, phone.c_str());
    const ParamPairs params = PhoneCodeRequest(state_, env_.context(), code_type, phone);
    const PostResult result = SendPost(state_, env_.transport, Url("/v1/phone_code"), "手机验证码", params);
    // On failure SendPost has already reported the error. The state and the button stay as they
    // were.
    if (!result.ok) return false;
    const nlohmann::json answer = ObjectOf(result.data);
    // code_type changes only for login codes and only when the answer carries one. sessionid and
    // phone_token are rewritten after every successful request.
    if (code_type == kLoginCode && json_read::Find(answer, "code_type"))
        state_.code_type = json_read::Text(answer, "code_type");
    state_.sessionid = json_read::Text(answer, "sessionid");
    state_.phone_token = json_read::Text(answer, "token");
    ILabelControl* button = env_.phone_button ? env_.phone_button() : nullptr;
    // Without a code button the request still succeeds, but no countdown runs.
    if (code_type == kLoginCode && button) {
        button->SetEnabled(false);
        button->SetCaption("60");
        // Example: at tick 4294950000 the deadline wraps to 42704.
        PhoneTickCount_ = env_.tick_count() + kCodeWaitMs;
        timers_->PhoneCountdown().SetEnabled(true);
    }
    return true;
}

// Compared by signed difference: the tick count wraps every 49.7 days, and a plain comparison
// across the wrap would leave the button disabled for weeks.
void TLoginFlows::PhoneCountdownTick() {
    // Example: deadline 42704 at tick 4294960000 gives 50000, shown as "50秒后".
    const auto left = static_cast<std::int32_t>(PhoneTickCount_ - env_.tick_count());
    ILabelControl* button = env_.phone_button ? env_.phone_button() : nullptr;
    // Division truncates toward zero, so when left is between -999 and -1 the expiring tick writes
    // "0秒后" before the hint replaces it.
    if (button) button->SetCaption(std::to_string(left / 1000) + "秒后");
    if (left < 0) {
        timers_->PhoneCountdown().SetEnabled(false);
        if (button) {
            button->SetEnabled(true);
            button->SetCaption(env_.phone_button_hint ? env_.phone_button_hint() : std::string());
        }
    }
}

void TLoginFlows::LoginParam(const std::string& account, const std::string& password) {
    // The password is never traced, only the mask.
    TraceF("登录游戏 %s %s", account.c_str(), std::string(kMasked).c_str());
    state_.username = account;
    state_.password = password;
    const ParamPairs params = LoginRequest(state_, env_.context(), account, password);
    const PostResult result = SendPost(state_, env_.transport, Url("/v1/login"), "登录失败", params);
    // Only a successful envelope reaches LoginParamReturn.
    if (result.ok) LoginParamReturn(account, result.data);
}

void TLoginFlows::LoginParamReturn(const std::string& account, const std::string& result) {
    const nlohmann::json answer = ObjectOf(result);
    state_.username = account;
    const std::int64_t is_real = json_read::Int64(answer, "is_real");
    state_.user_id = json_read::Text(answer, "user_id");
    state_.original_user_id = json_read::Text(answer, "original_user_id");
    state_.token = json_read::Text(answer, "token");
    state_.user_token = json_read::Text(answer, "user_token");
    state_.login_credential = json_read::Text(answer, "login_credential");
    // The login_ copies keep the parent login's values, because user_id and token are later
    // cleared or replaced by a sub-account login.
    state_.login_user_id = state_.user_id;
    state_.login_token = state_.token;
    // An empty credential leaves the earlier account pairing in place.
    if (!state_.login_credential.empty()) state_.credential_account = account;
    const nlohmann::json* ext = ObjectMember(answer, "ext");

    if (is_real != 0) {
        // Without "ext" the player stays signed in: the next Start starts the game.
        if (!ext) return;
        state_.extra_param = json_read::Text(*ext, "extra_param");
        state_.user_birthday = json_read::Text(*ext, "user_birthday");
        state_.user_certification = json_read::Text(*ext, "user_certification");
        state_.uid = json_read::Text(*ext, "uid");
        // A non-empty username from ext replaces the typed account.
        if (const std::string name = json_read::Text(*ext, "username"); !name.empty()) state_.username = name;
        const nlohmann::json* list = json_read::Find(*ext, "small_list");
        // Without a list or a chooser callback, no sub-account is picked, and user_id is still
        // cleared below.
        if (list && list->is_array() && env_.choose_sub_account) {
            // SecLoginParam clears user_id after building each request. Without this copy, a
            // second confirm after a failed one would send an empty user_id.
            parent_user_id_ = state_.user_id;
            SubAccountChooserHandlers handlers;
            handlers.selected = [this](const TSmallInfo& info) {
                state_.small_user_name = info.username;
                state_.small_id = info.smallId;
            };
            // The chooser learns from the return value whether the sub-account login and game
            // start went through.
            handlers.confirm = [this] { return GotoSecLogin(); };
            env_.choose_sub_account(SmallAccountsOf(*list), handlers);
            // Cleared as soon as the chooser call returns, so the handlers only see it while that
            // call runs.
            parent_user_id_.clear();
        }
        // The game starts only from inside the chooser.
        state_.user_id.clear();
        return;
    }
    if (ext) {
        const nlohmann::json* list = json_read::Find(*ext, "small_list");
        // Only the first sub-account is used. An empty list leaves small_id as it was until it is
        // cleared below.
        if (list && list->is_array() && !list->empty()) {
            state_.small_id = json_read::Text(list->front(), "small_id");
            state_.small_user_name = json_read::Text(list->front(), "username");
        }
        if (const std::string name = json_read::Text(*ext, "username"); !name.empty()) state_.username = name;
    }
    // user_id and small_id are cleared only after start_game returns, so the next Start needs a
    // new login.
    if (env_.start_game) env_.start_game();
    state_.user_id.clear();
    state_.small_id.clear();
}

bool TLoginFlows::SecLoginParam(const std::string& small_id) {
    TraceF("小号ID登录游戏 %s", small_id.c_str());
    if (!parent_user_id_.empty()) state_.user_id = parent_user_id_;
    const ParamPairs params = SecLoginRequest(state_, env_.context(), small_id);
    // Cleared before the post, so a failed post leaves no signed-in user_id.
    state_.user_id.clear();
    const PostResult result = SendPost(state_, env_.transport, Url("/v1/sec_login"), "小号登录失败", params);
    if (!result.ok) return false;
    const nlohmann::json answer = ObjectOf(result.data);
    // Two answer shapes. With "ext", the id comes from ext.small_id. Otherwise it is a top-level
    // user_id, with game_token as the fallback token. An empty id fails without a message.
    if (const nlohmann::json* ext = json_read::Find(answer, "ext")) {
        state_.user_id = json_read::Text(*ext, "small_id");
        if (state_.user_id.empty()) return false;
        // Without a token in the answer, the parent login's token is kept.
        if (std::string token = json_read::Text(answer, "token"); !token.empty()) state_.token = std::move(token);
        return true;
    }
    if (json_read::Find(answer, "user_id")) {
        state_.user_id = json_read::Text(answer, "user_id");
        if (state_.user_id.empty()) return false;
        if (std::string token = json_read::Text(answer, "token"); !token.empty()) {
            state_.token = std::move(token);
        } else if (std::string game_token = json_read::Text(answer, "game_token"); !game_token.empty()) {
            state_.token = std::move(game_token);
        }
        return true;
    }
    env_.transport.show_error("小号登录失败，错误1001！");
    return false;
}

bool TLoginFlows::GotoSecLogin() {
    // Uses the small_id written by the chooser's selected handler. If the login fails, the game is
    // not started.
    if (!SecLoginParam(state_.small_id)) return false;
    if (env_.start_game) env_.start_game();
    return true;
}

}  // namespace orlo
