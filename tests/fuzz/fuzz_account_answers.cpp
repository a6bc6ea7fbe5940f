// The account service's answers come off the network: any body must go through the envelope
// check and the readers of the login, code and sub-account results without a crash. The first
// byte picks the request the answer belongs to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "account/login_flows.h"
#include "support/fake_account_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int which = data[0] % 4;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    static auto loop = orlo::platform::CreateEventLoop();
    orlo::testing::FakeAccountService service;
    orlo::AccountState state;
    orlo::LoginEnvironment env;
    env.context = [] { return orlo::AccountRequestContext{}; };
    env.transport = service.Transport();
    env.service = "http://svc";
    env.tick_count = [] { return 0u; };
    env.start_game = [] {};
    env.choose_sub_account = [](const std::vector<orlo::TSmallInfo>& list, const orlo::SubAccountChooserHandlers& h) {
        if (!list.empty()) h.selected(list.front());
        h.confirm();
    };
    orlo::TLoginFlows flows(state, env, *loop);

    // The body as the whole answer, and wrapped as the data of a successful envelope.
    service.Answer(body);
    service.Answer(R"({"msg":"成功","data":)" + body + "}");
    service.Answer(body);
    for (int round = 0; round < 2; ++round) {
        switch (which) {
            case 0:
                flows.LoginParam("hero", "pw");
                break;
            case 1:
                flows.PhoneCodeParam(5, "138");
                break;
            case 2:
                flows.SecLoginParam("5001");
                break;
            default:
                flows.LoginParamReturn("hero", body);
                break;
        }
    }
    return 0;
}
