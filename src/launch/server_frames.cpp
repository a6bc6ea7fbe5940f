/*
 * Builds outgoing frames, cuts incoming frames out of a receive buffer, answers the server's
 * opening challenge and reads the fixed-length header of received bodies. TFrameCode supplies the
 * digit that FramedBody puts in front of each body. ExtractFramed or TakeFirstFrame cut frames out
 * of the text gathered so far. DecodeServerMessage then hands a body's header to the caller's
 * coder.
 */
#include "launch/server_frames.h"

#include "codec/alt_base64.h"
#include "codec/blowfish_phrase.h"
#include "codec/digest.h"
#include "codec/secrets.h"
#include "codec/text_forms.h"

namespace orlo {
namespace {

constexpr std::size_t kHeaderLength = 44;

}  // namespace

int TFrameCode::Take() {
    const int digit = FCode;
    // Past 9 it goes back to 1, not 0, so the digits run 0, 1 … 9, 1, 2 …
    if (++FCode > 9) FCode = 1;
    return digit;
}

std::string FramedBody(int digit, std::string_view body) {
    std::string frame;
    frame.reserve(body.size() + 3);
    frame += '#';
    frame += std::to_string(digit);
    frame += body;
    frame += '!';
    return frame;
}

void ExtractFramed(std::string& buffer, const std::function<void(std::string_view body)>& on_message) {
    // Fewer than two bytes, or no "!" anywhere, cannot hold a whole frame, so the loop does not
    // start.
    while (buffer.size() >= 2 && buffer.find('!') != std::string::npos) {
        std::string message;
        const std::size_t hash = buffer.find('#');
        if (hash == std::string::npos) {
            buffer.clear();
        } else {
            std::string candidate = buffer.substr(hash + 1);
            const std::size_t bang = candidate.find('!');
            if (bang == std::string::npos) {
                // No "!" after this "#": the unfinished frame is kept without the text that came
                // before it, and the check below ends the loop.
                buffer = "#" + candidate;
            } else {
                message = candidate.substr(0, bang);
                buffer = candidate.substr(bang + 1);
            }
        }
        // An empty body "#!" is skipped, but the loop goes on while a "!" is left: "#!#5x!" hands
        // on only "5x".
        if (!message.empty()) {
            on_message(message);
        } else if (buffer.find('!') == std::string::npos) {
            break;
        }
    }
}

std::optional<std::string> TakeFirstFrame(std::string& buffer) {
    const std::size_t hash = buffer.find('#');
    if (hash == std::string::npos) {
        // A "!" with no "#" before it can never finish a frame, so it is all dropped; text without
        // either is kept.
        if (buffer.find('!') != std::string::npos) buffer.clear();
        return std::nullopt;
    }
    const std::size_t bang = buffer.find('!', hash + 1);
    if (bang == std::string::npos) {
        // Only the text before the "#" goes, so the unfinished frame waits for more data.
        buffer.erase(0, hash);
        return std::nullopt;
    }
    // The returned frame keeps its "#" and "!", unlike the bodies that ExtractFramed hands on.
    std::string frame = buffer.substr(hash, bang - hash + 1);
    buffer.erase(0, bang + 1);
    return frame;
}

Result<std::string> ChallengeAnswer(std::string_view challenge_frame) {
    if (challenge_frame.size() < 2) return Result<std::string>::Fail("the challenge is empty");
    // The size check above keeps this substr in range; the frame's first and last characters are
    // dropped before decoding.
    const std::string cipher = AnsiForm(AltBase64Decode(challenge_frame.substr(1, challenge_frame.size() - 2)));
    // Both keys are stored enciphered and are deciphered on every call; if either fails, no answer
    // is made.
    Result<std::string> challenge_key = DecryptWithSharedPhrase(secrets::kChallengeKeyText);
    Result<std::string> answer_key = DecryptWithSharedPhrase(secrets::kAnswerKeyText);
    if (!challenge_key || !answer_key) return Result<std::string>::Fail("the built-in challenge keys do not decipher");
    Result<std::string> challenge = BlowfishDecryptString(cipher, *challenge_key);
    if (!challenge) return Result<std::string>::Fail("the challenge does not decipher: " + challenge.error());
    if (challenge->empty()) return Result<std::string>::Fail("the challenge is empty");
    // The deciphered text goes through FromAnsiForm before the first hash, and the second hash is
    // taken over the first one's text.
    const std::string twice = TextMD5(TextMD5(FromAnsiForm(*challenge)));
    return AltBase64Encode(BlowfishEncryptString(twice, *answer_key));
}

std::optional<TDefaultMessage> DecodeServerMessage(std::string_view body, const TMessageCoder& coder) {
    // A body needs at least kHeaderLength characters; only the first 44 go to the coder, and the
    // rest is not read here.
    if (body.size() <= kHeaderLength - 1 || body.front() == '+') return std::nullopt;
    return coder.DecodeMessage(body.substr(0, kHeaderLength));
}

}  // namespace orlo
