// Compiling skin text: tokens to the model, each value in the encoding the stream will hold.
#include "skin_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "codec/utf8.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "skin/skin_classes.h"
#include "skin/skin_values.h"
#include "skin_text/lexer.h"
#include "skin_text/literals.h"

namespace orlo::pack {
namespace skin_text {
namespace {

using skin::SkinCollectionItem;
using skin::SkinObject;
using skin::SkinProperty;
using skin::SkinValue;
using skin::ValueTag;

// Checks the number in an int8(...), int16(...) or int32(...) form against that width, so
// int8(200) is refused. Int64 and every other tag accept any value, because Integer() has already
// kept it within 64 bits.
bool FitsTag(std::int64_t v, ValueTag tag) {
    switch (tag) {
        case ValueTag::Int8:
            return v >= -128 && v <= 127;
        case ValueTag::Int16:
            return v >= -32768 && v <= 32767;
        case ValueTag::Int32:
            return v >= INT32_MIN && v <= INT32_MAX;
        default:
            return true;
    }
}

// A recursive descent over the tokens from Tokenize, which always end with an End token. i_ never
// moves past that End, so a loop that reaches the end of the text sees End and fails instead of
// reading past the vector. depth_ counts the objects, lists and collections open at one time and
// is checked by Enter. base_ is the folder that names in file(...) and picture(...) are joined to.
class Parser {
  public:
    Parser(std::vector<Token> tokens, const std::filesystem::path& base) : t_(std::move(tokens)), base_(base) {}

    // The root is parsed with root set, so its class is not looked up among the registered skin
    // classes; only its descendants are. Anything but End after its closing end is refused.
    SkinObject Root() {
        if (!IsObjectStart(0)) Fail(Cur(), "expected the window's object (object NAME: CLASS)");
        SkinObject root = Object(true);
        if (Cur().kind != Tok::End) Fail(Cur(), "unexpected " + Describe(Cur()) + " after the window's end");
        return root;
    }

  private:
    const Token& Cur() const { return t_[i_]; }
    // Clamped to the last token, so looking ahead beyond the text reads End.
    const Token& Ahead(std::size_t k) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
    // Returns the current token and steps on, but stays on the final End, so later calls at the
    // end of the text keep returning End.
    const Token& Next() {
        const Token& t = t_[i_];
        if (i_ + 1 < t_.size()) ++i_;
        return t;
    }
    // Every parse fault is thrown from here; ParseSkinText catches it and turns it into a message
    // with line and column.
    [[noreturn]] static void Fail(const Token& at, std::string why) {
        throw TextError{at.line, at.column, std::move(why)};
    }
    // A Symbol token always holds exactly one character, so checking the first is enough.
    static bool IsSym(const Token& t, char c) { return t.kind == Tok::Symbol && t.text[0] == c; }
    static bool IsWord(const Token& t, std::string_view word) {
        return t.kind == Tok::Ident && EqualsNoCase(t.text, word);
    }
    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case Tok::End:
                return "end of text";
            case Tok::Ident:
                return "'" + t.text + "'";
            case Tok::Integer:
            case Tok::Real:
                return "number " + t.text;
            case Tok::Hex:
                return "number $" + t.text;
            case Tok::String:
                return "string";
            case Tok::Binary:
                return "binary value";
            case Tok::Symbol:
                return "'" + t.text + "'";
        }
        return "token";
    }
    void Expect(char c) {
        if (!IsSym(Cur(), c)) Fail(Cur(), std::string("expected '") + c + "', found " + Describe(Cur()));
        Next();
    }
    // Object, List and Collection call this on entry and lower depth_ again on their normal exit.
    // A throw ends the whole parse, so no decrement is needed on that path.
    void Enter(const Token& at) {
        if (++depth_ > skin::kMaxSkinNesting) {
            Fail(at, "objects and values nest deeper than " + std::to_string(skin::kMaxSkinNesting));
        }
    }

    // A keyword followed by '=' or '.' begins a property with that name, such as Inline = True or
    // Object.Tag = 1, rather than an object header. IsEnd applies the same test, so End = 3 does
    // not close an object.
    bool IsObjectStart(std::size_t k) const {
        const Token& t = Ahead(k);
        if (!IsWord(t, "object") && !IsWord(t, "inherited") && !IsWord(t, "inline")) return false;
        return !IsSym(Ahead(k + 1), '=') && !IsSym(Ahead(k + 1), '.');
    }
    bool IsEnd() const { return IsWord(Cur(), "end") && !IsSym(Ahead(1), '=') && !IsSym(Ahead(1), '.'); }

    // A name: identifier or string literal (its bytes as they are).
    std::string Name(const char* what) {
        const Token& t = Cur();
        if (t.kind == Tok::Ident) {
            Next();
            return ShortString(t, t.text, what);
        }
        if (t.kind == Tok::String) {
            Next();
            auto raw = RawBytes(t.pieces);
            // A string name keeps its bytes without conversion, so a #n above 255 cannot be a
            // single byte and is refused.
            if (!raw) Fail(t, std::string(what) + " has a character code above 255");
            return ShortString(t, *raw, what);
        }
        Fail(t, std::string("expected ") + what + ", found " + Describe(t));
    }
    static std::string ShortString(const Token& at, std::string s, const char* what) {
        // The limit is in bytes, not characters: a name of 100 three-byte UTF-8 characters is 300
        // bytes and is refused.
        if (s.size() > 255) Fail(at, std::string(what) + " is longer than 255 bytes");
        return s;
    }

    // Reads one object from its opening word to its end. inherited and inline each set their own
    // flag, a [n] position ORs in the position flag, and a later flags(n) replaces the whole
    // value. With object X: T the class is checked at T; with object T the one name is the class
    // and the object stays unnamed. The body is any mix of properties and child objects up to end,
    // and each child recurses.
    SkinObject Object(bool root) {
        const Token& start = Next();
        Enter(start);
        SkinObject obj;
        if (IsWord(start, "inherited")) obj.flags = skin::kFlagInherited;
        if (IsWord(start, "inline")) obj.flags = skin::kFlagInline;
        const Token& class_at = Cur();
        std::string first = Name("an object name");
        if (IsSym(Cur(), ':')) {
            Next();
            obj.name = std::move(first);
            const Token& at = Cur();
            obj.class_name = Name("a class name");
            if (!root) CheckClass(at, obj.class_name);
        } else {
            obj.class_name = std::move(first);
            if (!root) CheckClass(class_at, obj.class_name);
        }
        if (IsSym(Cur(), '[')) {
            Next();
            obj.position = Index();
            obj.flags |= skin::kFlagPosition;
            Expect(']');
        }
        // The flags prefix is taken only when '(' follows, so a property named Flags is still read
        // as a property.
        if (IsWord(Cur(), "flags") && IsSym(Ahead(1), '(')) {
            const Token& at = Next();
            Next();
            const Token& n = Next();
            // The number may be decimal or $hex, such as flags($C); a '-' is a separate symbol
            // token and is refused here.
            if (n.kind != Tok::Integer && n.kind != Tok::Hex) Fail(n, "flags(...) takes a number from 0 to 15");
            const auto flags = Unsigned(n);
            if (flags > 15) Fail(n, "flags(...) takes a number from 0 to 15");
            Expect(')');
            // A flags value whose position bit is set on an object without [n], or clear on one
            // with it, is refused, so the stored flags and position always agree.
            if (((flags & skin::kFlagPosition) != 0) != obj.position.has_value()) {
                Fail(at, "flags(...) and the position [n] disagree");
            }
            obj.flags = static_cast<std::uint8_t>(flags);
            // Records whether flags(0) was written, which keeps an explicit empty prefix apart
            // from an object that gives no flags(...) at all.
            obj.empty_prefix = flags == 0;
        }
        for (;;) {
            if (IsEnd()) {
                Next();
                break;
            }
            // Reaching End here means the text ended inside the object, and the error points at
            // the object's opening word rather than at the end of the text.
            if (Cur().kind == Tok::End) Fail(start, "object not closed with end");
            if (IsObjectStart(0)) {
                obj.children.push_back(Object(false));
            } else {
                obj.properties.push_back(Property());
            }
        }
        --depth_;
        return obj;
    }

    void CheckClass(const Token& at, const std::string& class_name) {
        if (!skin::IsRegisteredSkinClass(class_name)) {
            Fail(at, "unknown class \"" + class_name + "\": a skin can create only the registered control kinds");
        }
    }

    // A dotted path such as Font.Style is joined from identifiers, and its 255-byte limit is
    // checked only after joining. A quoted path is taken as a single name, so it may contain dots
    // or bytes that an identifier cannot.
    SkinProperty Property() {
        SkinProperty p;
        const Token& at = Cur();
        if (at.kind == Tok::String) {
            p.path = Name("a property name");
        } else if (at.kind == Tok::Ident) {
            p.path = Next().text;
            while (IsSym(Cur(), '.')) {
                Next();
                if (Cur().kind != Tok::Ident) Fail(Cur(), "expected a name after '.', found " + Describe(Cur()));
                p.path += "." + Next().text;
            }
            p.path = ShortString(at, p.path, "a property name");
        } else {
            Fail(at, "expected a property, an object or end, found " + Describe(at));
        }
        Expect('=');
        p.value = Value();
        return p;
    }

    // ---- numbers

    static std::uint64_t Unsigned(const Token& t) {
        // Reads the digits of an Integer or Hex token; HexValue gives decimal digits their value
        // as well. The bound is checked before each step, so a decimal above 18446744073709551615
        // fails instead of wrapping.
        std::uint64_t v = 0;
        const int base = t.kind == Tok::Hex ? 16 : 10;
        for (char c : t.text) {
            const auto digit = static_cast<std::uint64_t>(HexValue(c));
            if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / base) Fail(t, "number out of range");
            v = v * base + digit;
        }
        return v;
    }

    // An optional '-' then a decimal or $hex integer.
    std::int64_t Integer() {
        const bool negative = IsSym(Cur(), '-');
        if (negative) Next();
        const Token& t = Next();
        if (t.kind != Tok::Integer && t.kind != Tok::Hex) Fail(t, "expected an integer, found " + Describe(t));
        const std::uint64_t magnitude = Unsigned(t);
        if (negative) {
            // The negative side allows one more than the positive side: -$8000000000000000 is 2^63
            // and becomes INT64_MIN through the unsigned negation, while the same digits without
            // '-' are out of range.
            if (magnitude > std::uint64_t(1) << 63) Fail(t, "number out of range");
            return static_cast<std::int64_t>(std::uint64_t(0) - magnitude);
        }
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) Fail(t, "number out of range");
        return static_cast<std::int64_t>(magnitude);
    }

    // An optional '-' then a decimal number, as text for the number readers.
    std::string DecimalText(const Token** at = nullptr) {
        std::string text;
        if (IsSym(Cur(), '-')) {
            Next();
            text = "-";
        }
        const Token& t = Next();
        // at receives the number token itself, so later range errors point at the digits rather
        // than at the '-'.
        if (at) *at = &t;
        // Hex tokens are refused here, so reals and currency accept decimal text only.
        if (t.kind != Tok::Integer && t.kind != Tok::Real) Fail(t, "expected a number, found " + Describe(t));
        return text + t.text;
    }

    template <class T>
    T ReadReal(const Token& at, const std::string& text) {
        T v{};
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size()) Fail(at, "number " + text + " out of range");
        return v;
    }

    // A position or collection index is either an explicit form such as int32(3), kept in that
    // encoding, or a plain integer given the smallest tag that holds it, so [300] becomes Int16.
    // Either way, a value that needs 64 bits is refused.
    SkinValue Index() {
        SkinValue v;
        const Token& at = Cur();
        if (at.kind == Tok::Ident && IsSym(Ahead(1), '(')) {
            v = Value();
            if (v.tag != ValueTag::Int8 && v.tag != ValueTag::Int16 && v.tag != ValueTag::Int32) {
                Fail(at, "an index is an int8, int16 or int32 number");
            }
            return v;
        }
        v.integer = Integer();
        v.tag = SmallestIntegerTag(v.integer);
        if (v.tag == ValueTag::Int64) Fail(at, "an index must fit in 32 bits");
        return v;
    }

    // ---- values

    Pieces StringPieces() {
        // Joins literals written with '+' between them, as in 'a' + #13 + 'b'. The lexer cannot
        // join these because of the blanks and the '+'. A '+' that is not followed by a string is
        // left for the caller.
        const Token& t = Next();
        if (t.kind != Tok::String) Fail(t, "expected a string, found " + Describe(t));
        Pieces pieces = t.pieces;
        while (IsSym(Cur(), '+') && Ahead(1).kind == Tok::String) {
            Next();
            for (const Piece& p : Next().pieces) pieces.push_back(p);
        }
        return pieces;
    }

    // Picks the value kind from the current token. A plain integer gets the smallest tag that
    // holds it, so 5 is Int8 and 1000 is Int16. A plain real always becomes Extended, and a string
    // goes through PlainString. true, false, nil and null, in any letter case, become their tags,
    // and any other identifier, such as clBtnFace, becomes an Ident.
    SkinValue Value() {
        const Token& t = Cur();
        SkinValue v;
        // A '-' before a Real goes to the real branch below. A '-' before anything else is read as
        // an integer, and Integer() reports whatever follows it if that is not one.
        if (t.kind == Tok::Integer || t.kind == Tok::Hex || (IsSym(t, '-') && Ahead(1).kind != Tok::Real)) {
            v.integer = Integer();
            v.tag = SmallestIntegerTag(v.integer);
            return v;
        }
        if (t.kind == Tok::Real || IsSym(t, '-')) {
            const Token* at = nullptr;
            const std::string text = DecimalText(&at);
            v.tag = ValueTag::Extended;
            v.extended = skin::DoubleToExtended(ReadReal<double>(*at, text));
            return v;
        }
        if (t.kind == Tok::String) {
            auto plain = PlainString(StringPieces());
            // The lexer keeps every #n at or below 65535, so PlainString fails only on quoted text
            // that Utf8ToUtf16Le refuses.
            if (!plain) Fail(t, "the string is not valid UTF-8");
            return *plain;
        }
        if (t.kind == Tok::Binary) {
            v.tag = ValueTag::Binary;
            v.binary = Next().binary;
            return v;
        }
        if (IsSym(t, '[')) return Set();
        if (IsSym(t, '(')) return List();
        if (IsSym(t, '<')) return Collection();
        if (t.kind == Tok::Ident) {
            // A form word that is not followed by '(' falls through and is kept as an Ident, such
            // as a list item spelt file.
            if (IsSym(Ahead(1), '(') && IsFormWord(t.text)) return Form();
            Next();
            if (EqualsNoCase(t.text, "true")) return Tagged(ValueTag::True);
            if (EqualsNoCase(t.text, "false")) return Tagged(ValueTag::False);
            if (EqualsNoCase(t.text, "nil")) return Tagged(ValueTag::Nil);
            if (EqualsNoCase(t.text, "null")) return Tagged(ValueTag::Null);
            v.tag = ValueTag::Ident;
            v.text = ShortString(t, t.text, "an identifier");
            return v;
        }
        Fail(t, "expected a value, found " + Describe(t));
    }

    static SkinValue Tagged(ValueTag tag) {
        SkinValue v;
        v.tag = tag;
        return v;
    }

    // [] is the empty set. Members are names separated by commas, and a trailing comma is refused
    // because a name must follow it. Members stay in the order written, duplicates included.
    SkinValue Set() {
        Next();
        SkinValue v;
        v.tag = ValueTag::Set;
        if (IsSym(Cur(), ']')) {
            Next();
            return v;
        }
        for (;;) {
            const Token& at = Cur();
            std::string member = Name("a set member");
            if (member.empty()) Fail(at, "a set member cannot be empty");
            v.set.push_back(std::move(member));
            if (IsSym(Cur(), ']')) {
                Next();
                return v;
            }
            Expect(',');
        }
    }

    SkinValue List() {
        const Token& open = Next();
        Enter(open);
        SkinValue v;
        v.tag = ValueTag::List;
        // Commas between items are optional, so (1 2) and (1, 2) both give the same two items, and
        // a trailing comma is accepted.
        while (!IsSym(Cur(), ')')) {
            if (Cur().kind == Tok::End) Fail(open, "list not closed with ')'");
            const Token& at = Cur();
            SkinValue item = Value();
            if (item.tag == ValueTag::Null) Fail(at, "null cannot be a list item (it would end the list)");
            v.list.push_back(std::move(item));
            if (IsSym(Cur(), ',')) Next();
        }
        Next();
        --depth_;
        return v;
    }

    // Reads <item ... end item [n] ... end>. Each item has an optional index followed only by
    // properties up to its end, with no child objects. The index's tag is stored with the item
    // beside its value, so the encoding that was written is kept.
    SkinValue Collection() {
        const Token& open = Next();
        Enter(open);
        SkinValue v;
        v.tag = ValueTag::Collection;
        while (!IsSym(Cur(), '>')) {
            if (!IsWord(Cur(), "item")) Fail(Cur(), "expected item or '>', found " + Describe(Cur()));
            const Token& item_at = Next();
            SkinCollectionItem item;
            if (IsSym(Cur(), '[')) {
                Next();
                SkinValue index = Index();
                item.index_tag = index.tag;
                item.index = index.integer;
                Expect(']');
            }
            // The loop stops at end but not at a property named End; an item that is still open
            // when End is reached fails at its item word.
            while (!IsEnd()) {
                if (Cur().kind == Tok::End) Fail(item_at, "item not closed with end");
                item.properties.push_back(Property());
            }
            Next();
            v.items.push_back(std::move(item));
        }
        Next();
        --depth_;
        return v;
    }

    // name(...) forms that say exactly how a value is encoded.
    SkinValue Form() {
        const Token& word = Next();
        // The form word is compared in lower case, so INT16(5) and Int16(5) are both the int16
        // form.
        const std::string name = [&] {
            std::string lower;
            for (char c : word.text) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            return lower;
        }();
        Expect('(');
        SkinValue v;
        if (name == "int8" || name == "int16" || name == "int32" || name == "int64") {
            v.tag = name == "int8"    ? ValueTag::Int8
                    : name == "int16" ? ValueTag::Int16
                    : name == "int32" ? ValueTag::Int32
                                      : ValueTag::Int64;
            const Token& at = Cur();
            v.integer = Integer();
            if (!FitsTag(v.integer, v.tag)) Fail(at, "number out of range for " + name);
        } else if (name == "single" || name == "double" || name == "date") {
            v.tag = name == "single" ? ValueTag::Single : name == "double" ? ValueTag::Double : ValueTag::Date;
            // The hex form gives the exact bits, as in single($7FC00000): 8 digits for single and
            // 16 for double and date. The count must match exactly, so leading zeros have to be
            // written.
            if (Cur().kind == Tok::Hex) {
                const Token& at = Next();
                const std::size_t width = v.tag == ValueTag::Single ? 8 : 16;
                if (at.text.size() != width)
                    Fail(at, name + "($...) takes the " + std::to_string(width) + " hexadecimal digits of its bits");
                const std::uint64_t bits = Unsigned(at);
                v.real = v.tag == ValueTag::Single ? skin::SingleBitsToDouble(static_cast<std::uint32_t>(bits))
                                                   : std::bit_cast<double>(bits);
            } else {
                const Token* at = nullptr;
                const std::string text = DecimalText(&at);
                // A decimal single is first rounded to float, so 0.1 becomes the nearest 4-byte
                // value, and that value, widened, is what v.real keeps.
                v.real = v.tag == ValueTag::Single
                             ? skin::SingleBitsToDouble(std::bit_cast<std::uint32_t>(ReadReal<float>(*at, text)))
                             : ReadReal<double>(*at, text);
            }
        } else if (name == "extended") {
            v.tag = ValueTag::Extended;
            if (Cur().kind == Tok::Hex) {
                const Token& at = Next();
                if (at.text.size() != 20)
                    Fail(at, "extended($...) takes 20 hexadecimal digits, the 10 bytes in stream order");
                // Byte i comes from digits 2i and 2i+1, so the first two digits are the first byte
                // in the stream, not the most significant byte.
                for (std::size_t i = 0; i < 10; ++i) {
                    v.extended[i] =
                        static_cast<std::uint8_t>(HexValue(at.text[2 * i]) << 4 | HexValue(at.text[2 * i + 1]));
                }
            } else {
                const Token* at = nullptr;
                const std::string text = DecimalText(&at);
                // A decimal extended passes through a double and so carries no more precision than
                // a double; only the hex form can give all 10 bytes freely.
                v.extended = skin::DoubleToExtended(ReadReal<double>(*at, text));
            }
        } else if (name == "currency") {
            v.tag = ValueTag::Currency;
            v.integer = Currency();
        } else if (name == "string" || name == "lstring") {
            const Token& at = Cur();
            auto bytes = AnsiBytes(StringPieces());
            if (!bytes) Fail(at, "the text has no form in the ANSI code page (or a character code above 255)");
            v.tag = name == "string" ? ValueTag::String : ValueTag::LString;
            // String above 255 bytes is refused here rather than changed to lstring, while lstring
            // has no limit of its own.
            if (v.tag == ValueTag::String && bytes->size() > 255) Fail(at, "string(...) holds at most 255 bytes");
            v.text = std::move(*bytes);
        } else if (name == "wstring") {
            const Token& at = Cur();
            auto bytes = WideBytes(StringPieces());
            if (!bytes) Fail(at, "the string is not valid UTF-8");
            v.tag = ValueTag::WString;
            v.text = std::move(*bytes);
        } else if (name == "utf8" || name == "ident") {
            const Token& at = Cur();
            auto bytes = RawBytes(StringPieces());
            if (!bytes) Fail(at, "a character code above 255 in a byte string");
            v.tag = name == "utf8" ? ValueTag::Utf8String : ValueTag::Ident;
            // Both forms keep the bytes as written; only ident is held to 255 bytes.
            v.text = name == "ident" ? ShortString(at, std::move(*bytes), "an identifier") : std::move(*bytes);
        } else if (name == "file") {
            v.tag = ValueTag::Binary;
            v.binary = FileBytes();
        } else if (name == "picture") {
            const Token& kind = Next();
            if (kind.kind != Tok::Ident || !IsGraphicKind(kind.text)) {
                Fail(kind,
                     "picture(...) takes a graphic kind: TBitmap, TIcon, TMetafile, TJPEGImage, TPngImage, TGIFImage "
                     "or TWICImage");
            }
            Expect(',');
            Bytes data = FileBytes();
            v.tag = ValueTag::Binary;
            // Every graphic kind name is at most 10 characters long, so its length fits in the one
            // byte.
            v.binary.push_back(static_cast<std::uint8_t>(kind.text.size()));
            v.binary.insert(v.binary.end(), kind.text.begin(), kind.text.end());
            if (HasLengthField(kind.text)) {
                // The length is written low byte first, and since files are capped at 64 MiB, the
                // size always fits in these four bytes.
                for (int i = 0; i < 4; ++i) v.binary.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
            }
            v.binary.insert(v.binary.end(), data.begin(), data.end());
        } else {
            Fail(word, "'" + word.text + "' is not a value form");
        }
        // Every form must close with ')', which is checked here once for all branches.
        Expect(')');
        return v;
    }

    // Builds the currency value from the decimal digits instead of a double, so no rounding
    // happens: the value is the number times 10000. -12.34 gives the whole part 12 and the
    // fraction 34, padded to 3400, then 123400, and finally -123400.
    std::int64_t Currency() {
        const Token* at = nullptr;
        const std::string text = DecimalText(&at);
        const bool negative = text[0] == '-';
        const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
        const std::size_t point = digits.find('.');
        const std::string_view whole = digits.substr(0, point);
        const std::string_view fraction =
            point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
        // More than four decimal places, and exponent forms such as 1e3, are refused.
        if (fraction.size() > 4 || digits.find_first_of("eE") != std::string_view::npos) {
            Fail(*at, "currency(...) takes a decimal number with at most 4 places");
        }
        std::uint64_t magnitude = 0;
        for (char c : whole) {
            // The whole part is checked at every digit, so it cannot wrap before it is scaled.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) Fail(*at, "number out of range");
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        }
        std::uint64_t scaled_fraction = 0;
        for (std::size_t i = 0; i < 4; ++i)
            scaled_fraction = scaled_fraction * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - scaled_fraction) / 10000)
            Fail(*at, "number out of range");
        magnitude = magnitude * 10000 + scaled_fraction;
        if (negative) {
            // As with Integer(), the negative side reaches 2^63, so -922337203685477.5808 is the
            // lowest value accepted.
            if (magnitude > std::uint64_t(1) << 63) Fail(*at, "number out of range");
            return static_cast<std::int64_t>(std::uint64_t(0) - magnitude);
        }
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) Fail(*at, "number out of range");
        return static_cast<std::int64_t>(magnitude);
    }

    // Reads a file whose name is given by a string relative to base_. The name's raw bytes must be
    // non-empty and must come through utf8::Sanitize unchanged before they become a path. The size
    // is checked first, so a file above kMaxSkinFile is refused without reading it, and the read
    // itself is capped as well.
    Bytes FileBytes() {
        const Token& at = Cur();
        auto name = RawBytes(StringPieces());
        if (!name || name->empty()) Fail(at, "expected a file name");
        if (utf8::Sanitize(*name) != *name) Fail(at, "the file name is not valid UTF-8");
        const std::filesystem::path path = base_ / platform::PathFromUtf8(*name);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec) Fail(at, "cannot read file '" + *name + "'");
        if (size > kMaxSkinFile) Fail(at, "file '" + *name + "' is larger than 64 MiB");
        auto data = platform::ReadWholeFile(path, kMaxSkinFile);
        if (!data) Fail(at, "cannot read file '" + *name + "'");
        return Bytes(data->begin(), data->end());
    }

    std::vector<Token> t_;
    std::size_t i_ = 0;
    const std::filesystem::path& base_;
    int depth_ = 0;
};

}  // namespace
}  // namespace skin_text

Result<skin::SkinObject> ParseSkinText(std::string_view text, const std::filesystem::path& base_dir) {
    try {
        // The whole text is tokenized before parsing starts, so a lexical fault anywhere in the
        // text is reported even when a parse fault comes before it.
        skin_text::Parser parser(skin_text::Tokenize(text), base_dir);
        return parser.Root();
    } catch (const skin_text::TextError& e) {
        // The message has the form "line L, column C: message", using the position carried by the
        // TextError.
        return Result<skin::SkinObject>::Fail("line " + std::to_string(e.line) + ", column " +
                                              std::to_string(e.column) + ": " + e.message);
    } catch (const std::exception& e) {  // a path the file system refuses, or no memory left
        return Result<skin::SkinObject>::Fail(std::string("cannot compile the skin: ") + e.what());
    }
}

Result<Bytes> CompileSkinText(std::string_view text, const std::filesystem::path& base_dir) {
    auto root = ParseSkinText(text, base_dir);
    // A parse error is passed on unchanged; only a fully parsed model reaches
    // skin::WriteComponentStream.
    if (!root) return Result<Bytes>::Fail(root.error());
    return skin::WriteComponentStream(*root);
}

}  // namespace orlo::pack
