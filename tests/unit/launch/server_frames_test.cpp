/*
 * Checks the pieces the reachability check is built from: splitting a receive buffer into "#...!"
 * frames, taking the first whole frame, the sequence digit put at the start of each sent frame,
 * answering the server's challenge, and telling message bodies apart from other bodies. The
 * helpers are pure functions over a buffer or a string, except TFrameCode, which keeps its own
 * count between calls to Take. ChallengeFrame builds a challenge the way a server would, so the
 * answer can be checked by deciphering it back to its digest.
 */
#include "launch/server_frames.h"

#include <gtest/gtest.h>

#include "codec/alt_base64.h"
#include "codec/blowfish_phrase.h"
#include "codec/digest.h"
#include "codec/secrets.h"

namespace orlo {
namespace {

// Text before a "#" and text after the last "!" with no "#" are dropped, while a frame with no "!"
// yet is kept: "zz#abc!tail" gives "abc" and leaves "tail", and "x!#ab" gives nothing and leaves
// "#ab".
TEST(ServerFrames, ExtractFramedTakesWholeFramesAndKeepsThePartialOne) {
    struct Case {
        std::string buffer;
        std::vector<std::string> messages;
        std::string rest;
    };
    const Case cases[] = {
        {"#abc!#de", {"abc"}, "#de"}, {"xy!", {}, ""},  // no "#": the text is dropped
        {"#a!#b!", {"a", "b"}, ""},   {"zz#abc!tail", {"abc"}, "tail"},
        {"#!#x!", {"x"}, ""},                          // an empty frame is skipped
        {"#abc", {}, "#abc"},                          // no "!" yet: nothing happens
        {"x!#ab", {}, "#ab"},         {"!", {}, "!"},  // shorter than two characters: left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        std::string buffer = c.buffer;
        std::vector<std::string> messages;
        ExtractFramed(buffer, [&](std::string_view m) { messages.emplace_back(m); });
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(buffer, c.rest);
    }
}

// The frame comes back with its markers, and the buffer keeps what follows it; "junk!" gives
// nothing and empties the buffer, and "!!#a" leaves "#a" to wait for its end.
TEST(ServerFrames, TakeFirstFrameWaitsForTheEndOfTheFrame) {
    struct Case {
        std::string buffer;
        std::optional<std::string> frame;
        std::string rest;
    };
    const Case cases[] = {
        {"#abc", std::nullopt, "#abc"}, {"#abc!#de!", "#abc!", "#de!"}, {"junk#abc!", "#abc!", ""},
        {"junk!", std::nullopt, ""},    {"junk", std::nullopt, "junk"}, {"!!#a", std::nullopt, "#a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        std::string buffer = c.buffer;
        EXPECT_EQ(TakeFirstFrame(buffer), c.frame);
        EXPECT_EQ(buffer, c.rest);
    }
}

TEST(ServerFrames, SequenceDigitsStartAtZeroAndWrapToOne) {
    TFrameCode code;
    std::string digits;
    // Twenty-one takes give 0 to 9, then 1 to 9, then 1 and 2; 0 appears only once.
    for (int i = 0; i < 21; ++i) digits += std::to_string(code.Take());
    EXPECT_EQ(digits, "012345678912345678912");
    EXPECT_EQ(FramedBody(3, "abc"), "#3abc!");
}

// What the game server sends first: the challenge text enciphered under the challenge key.
std::string ChallengeFrame(std::string_view challenge) {
    const std::string key = *DecryptWithSharedPhrase(secrets::kChallengeKeyText);
    return "#" + AltBase64Encode(BlowfishEncryptString(challenge, key)) + "!";
}

TEST(ServerFrames, ChallengeAnswerIsTheDoubleDigestUnderTheAnswerKey) {
    // The answer is verified by deciphering it under the answer key back to the MD5 of the MD5 of
    // the challenge.
    Result<std::string> answer = ChallengeAnswer(ChallengeFrame("3F2A9C01D4E5B677"));
    ASSERT_TRUE(answer) << answer.error();
    const std::string answer_key = *DecryptWithSharedPhrase(secrets::kAnswerKeyText);
    Result<std::string> digest = BlowfishDecryptString(AltBase64Decode(*answer), answer_key);
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, TextMD5(TextMD5("3F2A9C01D4E5B677")));
    // The answer travels in a frame: nothing in it may end or start one.
    EXPECT_EQ(answer->find_first_of("#!"), std::string::npos);
}

TEST(ServerFrames, UndecodableChallengesFail) {
    // An empty text, bare markers and bodies that do not decode each give an error and no answer.
    for (const char* frame : {"", "#", "#!", "#@@not-a-challenge@@!", "#<<<<!"}) {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(ChallengeAnswer(frame));
    }
}

TEST(ServerFrames, OnlyBodiesLongEnoughForAHeaderAreMessages) {
    TMessageCoder coder;
    TDefaultMessage sent;
    sent.Ident = 505;
    sent.Recog = 1;
    const std::string header = coder.EncodeMessage(sent);
    // The encoded header is 44 characters, so a body of 43 characters is no message, and a leading
    // "+" also stops decoding.
    ASSERT_EQ(header.size(), 44u);
    auto decoded = DecodeServerMessage(header + "rest of the body", coder);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Ident, 505);
    EXPECT_EQ(decoded->Recog, 1);
    EXPECT_FALSE(DecodeServerMessage(header.substr(0, 43), coder));
    EXPECT_FALSE(DecodeServerMessage("+" + header, coder));
}

}  // namespace
}  // namespace orlo
