// The game server's side of the login exchange, as texts: the challenge it sends, the check of
// the launcher's answer, and the frames that follow a right answer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "codec/result.h"
#include "scenario.h"

namespace orlo::devserver {

// A frame no decoder makes a challenge of, for servers that send noise first.
inline constexpr std::string_view kGarbageFrame = "#@@not-a-challenge@@!";

// The two pass-phrases, taken out of their enciphered built-in form once.
struct ExchangeKeys {
    std::string challenge;
    std::string answer;
};
Result<ExchangeKeys> LoadExchangeKeys();

// 16 random upper-case hex digits, a fresh challenge per connection.
std::string RandomChallenge();

// "#" + AltBase64(Blowfish(challenge)) + "!".
std::string ChallengeFrame(std::string_view challenge, const ExchangeKeys& keys);

struct AnswerCheck {
    bool right = false;
    int digit = -1;  // the sequence digit, -1 when the answer has none
};
// frame: what the launcher sent up to its first "!" ("#" + digit + AltBase64(Blowfish(
// TextMD5(TextMD5(challenge)))) + "!"). Anything that does not decode is a wrong answer.
AnswerCheck CheckAnswer(std::string_view frame, std::string_view challenge, const ExchangeKeys& keys);

// Each frame as "#" + coded header + rest + "!", the coder keyed with the pass-word.
std::string EncodeFrames(const std::vector<GameFrame>& frames, std::string_view pass_word);

}  // namespace orlo::devserver
