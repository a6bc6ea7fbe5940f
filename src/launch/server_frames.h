// The game server's login port speaks in frames: "#", a body, "!". What the launcher sends
// starts its body with a sequence digit; what it receives starts with a 44-character header.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codec/message_coder.h"
#include "codec/result.h"

namespace orlo {

// Received text that has not made a whole frame yet is kept up to this many bytes; a peer that
// sends more without ending a frame has it dropped.
inline constexpr std::size_t kMaxUnframedBytes = 64 * 1024;

// The sequence digit of sent frames: 0 first, then 1 to 9 over and over.
class TFrameCode {
  public:
    // The digit for this frame; the next one follows.
    int Take();

  private:
    int FCode = 0;
};

// "#" + digit + body + "!".
std::string FramedBody(int digit, std::string_view body);

// Takes every whole frame out of `buffer`, in order, and hands each non-empty body on; a
// partial frame stays. Text before a "#" and a frame-less tail ending in "!" are dropped.
void ExtractFramed(std::string& buffer, const std::function<void(std::string_view body)>& on_message);

// The first whole frame in `buffer` ("#" up to the first "!" after it), removed from it with
// whatever came before it; none while no frame is complete. Text without "#" that ends in "!"
// is dropped.
std::optional<std::string> TakeFirstFrame(std::string& buffer);

// The answer body to the challenge frame the server sends first, to go out with SendFramed:
// its text between the first and last character, in the coder's alphabet, deciphered under the
// challenge key; that text's MD5 of its MD5, enciphered under the answer key, in the alphabet.
Result<std::string> ChallengeAnswer(std::string_view challenge_frame);

// What a received body says: none for a keep-alive ("+...") or a body too short for a header.
std::optional<TDefaultMessage> DecodeServerMessage(std::string_view body, const TMessageCoder& coder);

}  // namespace orlo
