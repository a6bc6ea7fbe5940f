/*
 * Builds and checks the game server's login texts. Two pass-phrases come from their built-in
 * enciphered form, and LoadExchangeKeys' result has to be handed to ChallengeFrame, CheckAnswer's
 * caller, and so on. A challenge is random hex, framed as "#" + AltBase64(Blowfish) + "!". An
 * answer is right when it deciphers to TextMD5(TextMD5(challenge)). After a right answer, frames
 * are coded by TMessageCoder under the scenario's pass-word.
 */
#include "game_exchange.h"

#include <random>

#include "codec/alt_base64.h"
#include "codec/blowfish_phrase.h"
#include "codec/digest.h"
#include "codec/message_coder.h"
#include "codec/secrets.h"
#include "codec/text_forms.h"

namespace orlo::devserver {

Result<ExchangeKeys> LoadExchangeKeys() {
    // Each failure names which of the two keys failed.
    auto challenge = DecryptWithSharedPhrase(secrets::kChallengeKeyText);
    if (!challenge)
        return Result<ExchangeKeys>::Fail("the built-in challenge key does not decipher: " + challenge.error());
    auto answer = DecryptWithSharedPhrase(secrets::kAnswerKeyText);
    if (!answer) return Result<ExchangeKeys>::Fail("the built-in answer key does not decipher: " + answer.error());
    return ExchangeKeys{*challenge, *answer};
}

std::string RandomChallenge() {
    // The generator is seeded once per thread, so connection threads share no generator state.
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 15);
    std::string out;
    for (int i = 0; i < 16; ++i) out += "0123456789ABCDEF"[digit(random)];
    return out;
}

std::string ChallengeFrame(std::string_view challenge, const ExchangeKeys& keys) {
    return "#" + AltBase64Encode(BlowfishEncryptString(challenge, keys.challenge)) + "!";
}

AnswerCheck CheckAnswer(std::string_view frame, std::string_view challenge, const ExchangeKeys& keys) {
    // "#3abc!" becomes digit 3 with "abc" left to decode; any text before the first "#" is
    // dropped.
    if (frame.ends_with('!')) frame.remove_suffix(1);
    if (std::size_t hash = frame.find('#'); hash != std::string_view::npos) frame.remove_prefix(hash + 1);
    AnswerCheck check;
    // Only one leading digit is taken, so "#12..." reads as digit 1.
    if (!frame.empty() && frame.front() >= '0' && frame.front() <= '9') {
        check.digit = frame.front() - '0';
        frame.remove_prefix(1);
    }
    // A failed decode or decipher leaves plain empty, which counts as a wrong answer and throws
    // nothing.
    auto plain = BlowfishDecryptString(AltBase64Decode(frame), keys.answer);
    check.right = plain && *plain == TextMD5(TextMD5(challenge));
    return check;
}

std::string EncodeFrames(const std::vector<GameFrame>& frames, std::string_view pass_word) {
    TMessageCoder coder;
    coder.SetPassWord(AnsiForm(pass_word));
    std::string out;
    // Only the header is coded; rest is appended as it stands.
    for (const GameFrame& f : frames) out += "#" + coder.EncodeMessage(f.header) + f.rest + "!";
    return out;
}

}  // namespace orlo::devserver
