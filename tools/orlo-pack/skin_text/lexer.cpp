/*
 * Splits skin text into tokens in one pass. It keeps a line and column for each token, where the
 * column counts characters rather than UTF-8 bytes, so errors can point at them. All skips blanks
 * and // comments and then picks the token kind from the first character. Strings gather their
 * quoted and #n pieces, and {…} values gather their bytes. Any fault throws TextError; otherwise
 * the list ends with an End token placed at the text's end.
 */
#include "skin_text/lexer.h"

#include <cstdint>
#include <utility>

namespace orlo::pack::skin_text {
namespace {

class Lexer {
  public:
    explicit Lexer(std::string_view text) : s_(text) {
        // A leading UTF-8 byte order mark is stepped over without advancing the column, so the
        // first token still reports column 1.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    std::vector<Token> All() {
        std::vector<Token> out;
        for (;;) {
            SkipBlank();
            Token t;
            t.line = line_;
            t.column = column_;
            // The End token takes the position after any trailing blanks and comments, so an "end
            // of text" error points there.
            if (pos_ >= s_.size()) {
                out.push_back(t);
                return out;
            }
            const char c = s_[pos_];
            // Identifiers begin with an ASCII letter or underscore, so a byte of 0x80 or above
            // outside a string falls through to the unexpected-character error.
            if (IsIdentStart(c)) {
                t.kind = Tok::Ident;
                while (pos_ < s_.size() && IsIdentChar(s_[pos_])) t.text += Take();
            } else if (IsDigit(c)) {
                Number(t);
            } else if (c == '$') {
                // The token text keeps only the digits, so $FF gives the text FF.
                Take();
                t.kind = Tok::Hex;
                while (pos_ < s_.size() && IsHexDigit(s_[pos_])) t.text += Take();
                if (t.text.empty()) throw TextError{t.line, t.column, "'$' without hexadecimal digits"};
            } else if (c == '\'' || c == '#') {
                t.kind = Tok::String;
                StringPieces(t);
            } else if (c == '{') {
                t.kind = Tok::Binary;
                BinaryDigits(t);
            } else if (std::string_view("=:.,[]()<>-+").find(c) != std::string_view::npos) {
                t.kind = Tok::Symbol;
                t.text = std::string(1, Take());
            } else {
                throw TextError{line_, column_, "unexpected character " + Shown(c)};
            }
            out.push_back(std::move(t));
        }
    }

  private:
    static std::string Shown(char c) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) return std::string("'") + c + "'";
        return "byte " + std::to_string(b);
    }

    // Every byte is consumed through here, which keeps line and column right. Bytes of the form
    // 10xxxxxx are UTF-8 continuation bytes and do not advance the column, so a three-byte
    // character counts as one column; '\r' counts as an ordinary column.
    char Take() {
        const char c = s_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column_;
        }
        return c;
    }

    // A // comment is skipped up to its newline, and the newline is left for the next round, which
    // advances the line.
    void SkipBlank() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                Take();
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') Take();
            } else {
                return;
            }
        }
    }

    // 12 is an Integer, while 1.5, 1e3 and 2.5E-3 are Reals. A '.' is taken only when a digit
    // follows, so 1. leaves the dot as a symbol. An e with no digit after it is not taken, and it
    // then trips the run-into check below.
    void Number(Token& t) {
        t.kind = Tok::Integer;
        while (pos_ < s_.size() && IsDigit(s_[pos_])) t.text += Take();
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsDigit(s_[pos_ + 1])) {
            t.kind = Tok::Real;
            t.text += Take();
            while (pos_ < s_.size() && IsDigit(s_[pos_])) t.text += Take();
        }
        // ahead looks past an optional sign without consuming anything, so nothing is taken unless
        // a digit really follows.
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            std::size_t ahead = pos_ + 1;
            if (ahead < s_.size() && (s_[ahead] == '+' || s_[ahead] == '-')) ++ahead;
            if (ahead < s_.size() && IsDigit(s_[ahead])) {
                t.kind = Tok::Real;
                while (pos_ < ahead) t.text += Take();
                while (pos_ < s_.size() && IsDigit(s_[pos_])) t.text += Take();
            }
        }
        // Text such as 12abc or 1e fails here instead of becoming a number followed by an
        // identifier.
        if (pos_ < s_.size() && IsIdentChar(s_[pos_])) {
            throw TextError{line_, column_, "a number runs into " + Shown(s_[pos_])};
        }
    }

    // Quoted text and #n codes written without space between them make one literal.
    void StringPieces(Token& t) {
        // Pieces are read as long as a quote or '#' follows directly, so 'a'#13'b' is one token,
        // while any blank between pieces ends the literal.
        while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
            const int line = line_, column = column_;
            if (Take() == '#') {
                std::uint64_t unit = 0;
                std::size_t digits = 0;
                // #$41 reads the code in hexadecimal and #65 in decimal.
                const bool hex = pos_ < s_.size() && s_[pos_] == '$';
                if (hex) Take();
                while (pos_ < s_.size() && (hex ? IsHexDigit(s_[pos_]) : IsDigit(s_[pos_]))) {
                    unit = unit * (hex ? 16 : 10) + static_cast<std::uint64_t>(HexValue(Take()));
                    // The limit is checked after every digit, so unit can never overflow, and the
                    // error points at the '#'.
                    if (unit > 0xFFFF) throw TextError{line, column, "character code above 65535"};
                    ++digits;
                }
                if (digits == 0) throw TextError{line, column, "'#' without a character code"};
                AddCode(t.pieces, static_cast<std::uint32_t>(unit));
                continue;
            }
            std::string text;
            for (;;) {
                // A quoted piece must close on its own line; the error points at its opening
                // quote.
                if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r') {
                    throw TextError{line, column, "string not closed on its line"};
                }
                const char c = Take();
                if (c == '\'') {
                    // A doubled quote inside the text stands for one quote, so 'it''s' gives it's.
                    if (pos_ < s_.size() && s_[pos_] == '\'') {
                        Take();
                        text += '\'';
                        continue;
                    }
                    break;
                }
                text += c;
            }
            // Keep an empty quoted piece: '' alone is the empty string.
            if (!t.pieces.empty() && !t.pieces.back().code) {
                t.pieces.back().text += text;
            } else {
                t.pieces.push_back(Piece{false, std::move(text), 0});
            }
        }
    }

    // Blanks may appear anywhere between the braces, even between the two digits of one byte, so
    // {0A 1b} and {0 A1B} both give 0A 1B. {} gives no bytes. An odd digit count is reported at
    // the opening brace.
    void BinaryDigits(Token& t) {
        Take();  // '{'
        int high = -1;
        for (;;) {
            if (pos_ >= s_.size()) throw TextError{t.line, t.column, "binary value not closed with '}'"};
            const char c = s_[pos_];
            if (c == '}') {
                Take();
                break;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                Take();
                continue;
            }
            if (!IsHexDigit(c)) throw TextError{line_, column_, "unexpected " + Shown(c) + " in a binary value"};
            const int v = HexValue(Take());
            if (high < 0) {
                high = v;
            } else {
                t.binary.push_back(static_cast<std::uint8_t>(high << 4 | v));
                high = -1;
            }
        }
        if (high >= 0) throw TextError{t.line, t.column, "binary value with an odd number of hexadecimal digits"};
    }

    // The text is viewed, not copied; the Lexer lives only for the duration of one Tokenize call.
    std::string_view s_;
    std::size_t pos_ = 0;
    // Both line_ and column_ count from 1.
    int line_ = 1;
    int column_ = 1;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view text) { return Lexer(text).All(); }

}  // namespace orlo::pack::skin_text
