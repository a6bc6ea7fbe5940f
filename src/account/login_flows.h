// Signing the player in: the verification code with its countdown on the code button, the
// password or phone login and what its answer leads to (the game start, or the sub-account
// chooser), and the sub-account login. Everything runs on the main thread; requests block it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/account_request.h"
#include "account/account_state.h"
#include "account/login_timers.h"
#include "account/sub_accounts.h"
#include "codec/json_read.h"
#include "core/controls.h"

namespace orlo {

struct LoginEnvironment {
    // The request context as it is now (server id and resolution change while the launcher runs).
    std::function<AccountRequestContext()> context;
    AccountTransport transport;
    std::string service;  // base address of the account service
    std::function<std::uint32_t()> tick_count;
    // The main window's code button; null when the skin has none.
    std::function<ILabelControl*()> phone_button;
    // Its normal caption, which the countdown puts back.
    std::function<std::string()> phone_button_hint;
    // Starts the game (the controller's StartGame).
    std::function<void()> start_game;
    // Opens the sub-account chooser; empty when there are no windows.
    SubAccountChooser choose_sub_account;
};

class TLoginFlows {
  public:
    TLoginFlows(AccountState& state, LoginEnvironment env, platform::EventLoop& loop = platform::MainLoop());

    TLoginTimers& Timers() { return *timers_; }

    // The first branch of StartGame: the typed account and password, checked, then the login.
    // `remembered_account` is where the settings keep the account name.
    void StartWhileSignedOut(const std::string& account, const std::string& password, std::string& remembered_account);
    // The code button's mouse-down: a login code for the number in the account edit.
    void PhoneLbMouseDown(const std::string& phone);
    bool PhoneCodeParam(int code_type, const std::string& phone);
    void LoginParam(const std::string& account, const std::string& password);
    void LoginParamReturn(const std::string& account, const std::string& result);
    bool SecLoginParam(const std::string& small_id);
    // The chooser's confirmation: the selected sub-account signs in and the game starts.
    bool GotoSecLogin();

    // Tick count at which the code button may be used again.
    std::uint32_t PhoneTickCount() const { return PhoneTickCount_; }
    // The countdown timer's handler (every second while the code button waits).
    void PhoneCountdownTick();

  private:
    std::string Url(std::string_view path) const { return env_.service + std::string(path); }

    AccountState& state_;
    LoginEnvironment env_;
    std::unique_ptr<TLoginTimers> timers_;
    std::uint32_t PhoneTickCount_ = 0;
    // The signed-in parent account while the chooser is open: a failed sub-account login must
    // not leave the next attempt without it.
    std::string parent_user_id_;
};

// The sub-accounts of a login answer's "small_list": nickname falls back to the user name.
std::vector<TSmallInfo> SmallAccountsOf(const nlohmann::json& small_list);

}  // namespace orlo
