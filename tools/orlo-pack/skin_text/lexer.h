// The skin text's tokens.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "skin_text/literals.h"

namespace orlo::pack::skin_text {

enum class Tok { End, Ident, Integer, Hex, Real, String, Binary, Symbol };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, digits (without '$' for Hex), real text, or the symbol
    Pieces pieces;     // String
    Bytes binary;      // Binary
    int line = 1;
    int column = 1;
};

struct TextError {
    int line;
    int column;
    std::string message;
};

// The whole text's tokens, ending with one of kind End; a fault throws TextError.
std::vector<Token> Tokenize(std::string_view text);

}  // namespace orlo::pack::skin_text
