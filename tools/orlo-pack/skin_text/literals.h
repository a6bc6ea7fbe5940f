// What the skin text's lexer, parser and writer share: character classes, the words the value
// grammar reserves, string literals as pieces and their byte forms, the graphic kinds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/skin_stream.h"

namespace orlo::pack::skin_text {

bool IsGraphicKind(std::string_view kind);
// These two carry a 32-bit length before the file bytes; the others run to the end of the value.
bool HasLengthField(std::string_view kind);

bool EqualsNoCase(std::string_view a, std::string_view b);

inline bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Words that the value grammar reads as something other than an identifier: the constants, and
// the forms when an opening bracket follows (in a list, True may well be followed by a list).
bool IsFormWord(std::string_view s);
bool IsValueWord(std::string_view s);

// String literals: quoted UTF-8 text and #n codes, whose meaning depends on the string's kind.
struct Piece {
    bool code = false;
    std::string text;        // quoted piece (UTF-8 as written)
    std::uint32_t unit = 0;  // #n
};
using Pieces = std::vector<Piece>;

// ANSI strings: text in the code page, #n one byte.
std::optional<std::string> AnsiBytes(const Pieces& pieces);
// Wide strings: UTF-16LE, #n one code unit.
std::optional<std::string> WideBytes(const Pieces& pieces);
// UTF-8 strings, identifiers and names: the text's bytes, #n one byte.
std::optional<std::string> RawBytes(const Pieces& pieces);
// A plain literal: an ANSI string when the code page holds it, else a wide one.
std::optional<skin::SkinValue> PlainString(const Pieces& pieces);

void AddQuoted(Pieces& pieces, std::string_view text);
void AddCode(Pieces& pieces, std::uint32_t unit);

skin::ValueTag SmallestIntegerTag(std::int64_t v);

}  // namespace orlo::pack::skin_text
