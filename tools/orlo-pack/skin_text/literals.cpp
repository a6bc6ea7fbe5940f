/*
 * Holds what the skin text's code shares: lookups in the fixed tables of graphic kinds and
 * reserved words, case-insensitive comparison for ASCII letters only, and the turning of a string
 * literal's pieces into the bytes of each string kind. Quoted pieces hold UTF-8 and are converted
 * according to the kind, while each #n gives one byte or one UTF-16 code unit, so the same literal
 * can fail for one kind and succeed for another. PlainString and SmallestIntegerTag choose the
 * encodings that a value written without a form gets.
 */
#include "skin_text/literals.h"

#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "skin/skin_values.h"

namespace orlo::pack::skin_text {

using skin::SkinValue;
using skin::ValueTag;

namespace {

// These are matched with exact case by IsGraphicKind, unlike the reserved words below.
constexpr std::array<std::string_view, 7> kGraphicKinds = {"TBitmap",   "TIcon",     "TMetafile", "TJPEGImage",
                                                           "TPngImage", "TGIFImage", "TWICImage"};

constexpr std::array<std::string_view, 4> kConstantWords = {"true", "false", "nil", "null"};
// These are the names that the parser's Form branches on; such a word counts as a form only when
// '(' follows it.
constexpr std::array<std::string_view, 16> kFormWords = {"int8", "int16",    "int32",    "int64",  "single",  "double",
                                                         "date", "currency", "extended", "string", "lstring", "wstring",
                                                         "utf8", "ident",    "file",     "picture"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& words, std::string_view s) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return EqualsNoCase(s, w); });
}

}  // namespace

bool IsGraphicKind(std::string_view kind) {
    return std::find(kGraphicKinds.begin(), kGraphicKinds.end(), kind) != kGraphicKinds.end();
}
bool HasLengthField(std::string_view kind) { return kind == "TBitmap" || kind == "TJPEGImage"; }

// Only ASCII letters are folded; every other byte, including UTF-8 bytes, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IsFormWord(std::string_view s) { return IsOneOf(kFormWords, s); }
bool IsValueWord(std::string_view s) { return IsOneOf(kConstantWords, s) || IsFormWord(s); }

// Fails when any #n is above 255 or when Utf8ToAnsi gives no result for a quoted piece; #65#200
// gives the two bytes 41 C8.
std::optional<std::string> AnsiBytes(const Pieces& pieces) {
    std::string out;
    for (const Piece& p : pieces) {
        if (p.code) {
            if (p.unit > 0xFF) return std::nullopt;
            out += static_cast<char>(p.unit);
        } else {
            auto ansi = platform::Utf8ToAnsi(p.text);
            if (!ansi) return std::nullopt;
            out += *ansi;
        }
    }
    return out;
}

// Each #n is written low byte first, so #$20AC gives AC 20; a quoted piece that Utf8ToUtf16Le
// refuses makes the whole literal fail.
std::optional<std::string> WideBytes(const Pieces& pieces) {
    std::string out;
    for (const Piece& p : pieces) {
        if (p.code) {
            if (p.unit > 0xFFFF) return std::nullopt;
            out += static_cast<char>(p.unit & 0xFF);
            out += static_cast<char>(p.unit >> 8);
        } else {
            auto wide = skin::Utf8ToUtf16Le(p.text);
            if (!wide) return std::nullopt;
            out += *wide;
        }
    }
    return out;
}

// Quoted text is copied without conversion, so its UTF-8 bytes pass through as they are; only a #n
// above 255 fails.
std::optional<std::string> RawBytes(const Pieces& pieces) {
    std::string out;
    for (const Piece& p : pieces) {
        if (p.code) {
            if (p.unit > 0xFF) return std::nullopt;
            out += static_cast<char>(p.unit);
        } else {
            out += p.text;
        }
    }
    return out;
}

// ANSI is tried first: up to 255 bytes gives String and more gives LString. Only when ANSI fails,
// for example because of #300 or text with no form in the code page, is the literal encoded as
// WString. If that fails too, there is no value.
std::optional<SkinValue> PlainString(const Pieces& pieces) {
    SkinValue v;
    if (auto ansi = AnsiBytes(pieces)) {
        v.tag = ansi->size() <= 255 ? ValueTag::String : ValueTag::LString;
        v.text = std::move(*ansi);
        return v;
    }
    if (auto wide = WideBytes(pieces)) {
        v.tag = ValueTag::WString;
        v.text = std::move(*wide);
        return v;
    }
    return std::nullopt;
}

void AddQuoted(Pieces& pieces, std::string_view text) {
    // Text goes onto the last piece when that piece is quoted, so a run of quoted text stays one
    // piece, while a code always starts a new one.
    if (!pieces.empty() && !pieces.back().code) {
        pieces.back().text += text;
    } else {
        pieces.push_back(Piece{false, std::string(text), 0});
    }
}
void AddCode(Pieces& pieces, std::uint32_t unit) { pieces.push_back(Piece{true, {}, unit}); }

// For example 127 is Int8, 128 and -129 are Int16, 40000 is Int32 and 2147483648 is Int64.
ValueTag SmallestIntegerTag(std::int64_t v) {
    if (v >= -128 && v <= 127) return ValueTag::Int8;
    if (v >= -32768 && v <= 32767) return ValueTag::Int16;
    if (v >= INT32_MIN && v <= INT32_MAX) return ValueTag::Int32;
    return ValueTag::Int64;
}

}  // namespace orlo::pack::skin_text
