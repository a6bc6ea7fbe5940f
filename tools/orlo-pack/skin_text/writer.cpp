// Decompiling: a model as skin text, pictures as files beside it, in forms that compile back to
// the very same bytes.
#include "skin_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "codec/utf8.h"
#include "platform/codepage.h"
#include "skin/skin_values.h"
#include "skin_text/literals.h"

namespace orlo::pack {
namespace skin_text {
namespace {

using skin::SkinCollectionItem;
using skin::SkinObject;
using skin::SkinProperty;
using skin::SkinValue;
using skin::ValueTag;

// True only for a non-empty string that starts with an identifier start character and has only
// identifier characters after it, so names such as "Button1" can be written bare and anything else
// gets quoted.
bool IsPlainIdent(std::string_view s) {
    if (s.empty() || !IsIdentStart(s[0])) return false;
    return std::all_of(s.begin(), s.end(), IsIdentChar);
}

// Counts the C0 range, DEL (0x7F) and the C1 range 0x80–0x9F as control characters; callers write
// these as #n codes instead of putting them inside quotes.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Bytes as printable ASCII runs and #n codes: exact for any ASCII-compatible encoding.
void AddBytesPlainly(Pieces& pieces, std::string_view bytes) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Printable ASCII goes in quotes one byte at a time, and every other byte becomes its
        // numeric code, so 'A', 0x0D, 'B' becomes 'A'#13'B' whatever the code page.
        if (b >= 0x20 && b < 0x7F) {
            AddQuoted(pieces, std::string_view(&c, 1));
        } else {
            AddCode(pieces, b);
        }
    }
}

// Control characters, and what a code page gives for bytes outside its own characters: private
// use code points (Windows reads CP936's lone 0xFF as U+F8F5) and U+FFFD.
bool HasUnreadable(std::string_view utf8) {
    // Walks the UTF-8 one code point at a time and stops at the first invalid sequence, control
    // character, private use code point (U+E000–U+F8FF) or U+FFFD.
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = utf8::Next(utf8, pos);
        if (c == utf8::kInvalid || IsControl(c) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD) return true;
    }
    return false;
}

// Tries the most readable form first and falls back to stricter forms until AnsiBytes reads the
// pieces back to the exact input bytes: code-page text runs, then ASCII plus codes, then one code
// per byte.
Pieces AnsiPieces(std::string_view bytes) {
    Pieces pieces;
    std::size_t start = 0;
    // Control bytes split the runs; in the multi-byte code pages no character contains one.
    auto flush = [&](std::size_t end) {
        std::string_view run = bytes.substr(start, end - start);
        if (run.empty()) return;
        std::string text = platform::AnsiToUtf8(run);
        auto back = platform::Utf8ToAnsi(text);
        // A run is quoted as converted text only if the code page converts it back to the same
        // bytes and the text has nothing unreadable; otherwise it is written byte by byte.
        if (back && *back == run && !HasUnreadable(text)) {
            AddQuoted(pieces, text);
        } else {
            AddBytesPlainly(pieces, run);
        }
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Each control byte ends the current run and is written as its own code, so "A\tB" gives
        // the run "A", then #9, then a new run starting at "B".
        if (b < 0x20 || b == 0x7F) {
            flush(i);
            AddCode(pieces, b);
            start = i + 1;
        }
    }
    flush(bytes.size());
    // Each conversion result is accepted only if it reads back to the original bytes exactly.
    if (AnsiBytes(pieces) == std::optional<std::string>(bytes)) return pieces;
    pieces.clear();
    AddBytesPlainly(pieces, bytes);
    if (AnsiBytes(pieces) == std::optional<std::string>(bytes)) return pieces;
    pieces.clear();
    // The last fallback writes every byte as a #n code.
    for (char c : bytes) AddCode(pieces, static_cast<unsigned char>(c));
    return pieces;
}

// Encodes the code point as UTF-8 by hand before quoting it, for example U+00E9 becomes C3 A9 and
// U+1F600 becomes F0 9F 98 80.
void AddCodePoint(Pieces& pieces, char32_t c) {
    std::string utf8;
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    AddQuoted(pieces, utf8);
}

// Reads little-endian 16-bit units and joins surrogate pairs, so the units D83D DE00 give 0x10000
// + (0x3D << 10) + 0x200 = U+1F600.
Pieces WidePieces(std::string_view utf16le) {
    Pieces pieces;
    const std::size_t count = utf16le.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(utf16le[2 * i]) |
                                     (static_cast<unsigned char>(utf16le[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            AddCodePoint(pieces, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if ((u >= 0xD800 && u <= 0xDFFF) || IsControl(u)) {
            AddCode(pieces, u);
        } else {
            AddCodePoint(pieces, u);
        }
    }
    return pieces;
}

Pieces Utf8Pieces(std::string_view bytes) {
    Pieces pieces;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t at = pos;
        const char32_t c = utf8::Next(bytes, pos);
        // An invalid sequence or a control character becomes one #n code per byte it used, so the
        // original bytes survive exactly.
        if (c == utf8::kInvalid || IsControl(c)) {
            for (std::size_t i = at; i < pos; ++i) AddCode(pieces, static_cast<unsigned char>(bytes[i]));
        } else {
            AddQuoted(pieces, bytes.substr(at, pos - at));
        }
    }
    return pieces;
}

// Writes quoted runs and #n codes next to each other with nothing between them; an empty list
// gives '' so an empty string still has a literal.
std::string RenderPieces(const Pieces& pieces) {
    if (pieces.empty()) return "''";
    std::string out;
    for (const Piece& p : pieces) {
        if (p.code) {
            out += '#' + std::to_string(p.unit);
            continue;
        }
        out += '\'';
        for (char c : p.text) {
            // A quote inside text is written twice, so it's becomes 'it''s'.
            if (c == '\'') out += '\'';
            out += c;
        }
        out += '\'';
    }
    return out;
}

// Names that are plain identifiers are written as they are; any other name is written as a UTF-8
// literal.
std::string RenderName(std::string_view name) {
    return IsPlainIdent(name) ? std::string(name) : RenderPieces(Utf8Pieces(name));
}

// A path is written bare only if every dot-separated part is a plain identifier, so "Font.Name"
// stays bare while "Font..Name", or an empty path, is quoted.
std::string RenderPath(std::string_view path) {
    bool plain = !path.empty();
    std::size_t start = 0;
    while (plain) {
        const std::size_t dot = path.find('.', start);
        plain = IsPlainIdent(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return plain ? std::string(path) : RenderPieces(Utf8Pieces(path));
}

// Any tag other than the three smaller integer tags is named int64.
const char* IntegerFormName(ValueTag tag) {
    switch (tag) {
        case ValueTag::Int8:
            return "int8";
        case ValueTag::Int16:
            return "int16";
        case ValueTag::Int32:
            return "int32";
        default:
            return "int64";
    }
}

std::string HexDigits(std::uint64_t v, int width) {
    char buf[32];
    // Pads with zeros to width and uses capital letters, so (255, 8) gives "000000FF".
    std::snprintf(buf, sizeof buf, "%0*llX", width, static_cast<unsigned long long>(v));
    return buf;
}

// Shortest text that reads back to the same double.
std::string ShortestReal(double d) {
    char buf[64];
    // With no precision given, std::to_chars writes the shortest text that reads back to the same
    // value.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;
    return std::string(buf, end);
}
std::string ShortestReal(float f) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    (void)ec;
    return std::string(buf, end);
}
// A bare real must show a point or an exponent, or it would read as an integer.
std::string BareReal(double d) {
    std::string s = ShortestReal(d);
    // For example 1 becomes "1.0", while "1.5" and "1e+20" are left as they are.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// raw is a fixed-point value in units of 1/10000, so 15000 gives "1.5" and -12345 gives "-1.2345";
// trailing zeros of the fraction are dropped.
std::string CurrencyText(std::int64_t raw) {
    const bool negative = raw < 0;
    // Negating in unsigned arithmetic keeps the most negative int64 from overflowing.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(raw) : std::uint64_t(raw);
    std::string out = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        // Adds leading zeros back to the fraction, so a fraction of 5 becomes "0005" and is then
        // trimmed to ".0005".
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        out += '.' + digits;
    }
    return out;
}

// Gives a file extension from the leading signature bytes of a well-known image format, or an
// empty view if none matches.
std::string_view SignatureExtension(ByteView b) {
    auto starts = [&](std::string_view sig) {
        return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin(), [](char s, std::uint8_t x) {
                   return static_cast<std::uint8_t>(s) == x;
               });
    };
    if (starts("\x89PNG\r\n\x1A\n")) return "png";
    if (starts("\xFF\xD8\xFF")) return "jpg";
    if (starts("GIF87a") || starts("GIF89a")) return "gif";
    if (starts("BM")) return "bmp";
    if (starts(std::string_view("\0\0\1\0", 4))) return "ico";
    // An EMF file is recognised by a record type of 1 at offset 0 and the text " EMF" at offset
    // 40.
    if (b.size() >= 44 && b[0] == 1 && b[1] == 0 && b[2] == 0 && b[3] == 0 && b[40] == ' ' && b[41] == 'E' &&
        b[42] == 'M' && b[43] == 'F') {
        return "emf";
    }
    return {};
}

// Windows and Linux both take these; anything else becomes '_' (bytes that are not UTF-8, U+FFFD).
std::string SafeFileName(std::string_view s) {
    std::string out;
    for (char c : utf8::Sanitize(s)) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x20 and the characters Windows reserves in file names become '_', so "A/B"
        // becomes "A_B".
        out += (b < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) ? '_' : c;
    }
    return out;
}

// Used to compare file names without regard to case, since Windows file names ignore case.
std::string LowerAscii(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return s;
}

// Walks the object tree once, adding the skin text to out_.text and the extracted file contents to
// out_.files; used_ makes the extracted file names distinct.
class Decompiler {
    // Maximum length in bytes of a file name stem before its extension is added.
    static constexpr std::size_t kMaxStem = 120;

  public:
    DecompiledSkin Run(const SkinObject& root) {
        Object(root, 0);
        return std::move(out_);
    }

  private:
    static std::string Indent(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

    void Object(const SkinObject& obj, int indent) {
        std::string& t = out_.text;
        t += Indent(indent);
        t += (obj.flags & skin::kFlagInline)      ? "inline "
             : (obj.flags & skin::kFlagInherited) ? "inherited "
                                                  : "object ";
        if (!obj.name.empty()) t += RenderName(obj.name) + ": ";
        t += RenderName(obj.class_name);
        // said holds the flags that the keyword and an [index] already show; any other flag, or
        // empty_prefix, makes Object write an explicit flags(n) so the value reads back exactly.
        std::uint8_t said = (obj.flags & skin::kFlagInline) ? skin::kFlagInline : (obj.flags & skin::kFlagInherited);
        if (obj.position) {
            t += " [" + IndexText(*obj.position) + "]";
            said |= skin::kFlagPosition;
        }
        if (said != obj.flags || obj.empty_prefix) t += " flags(" + std::to_string(obj.flags) + ")";
        t += "\n";
        // Files taken from this object's properties are named from its name, or from its class
        // name if it has none.
        const std::string stem = SafeFileName(obj.name.empty() ? obj.class_name : obj.name);
        t += Properties(obj.properties, indent + 2, stem);
        for (const SkinObject& child : obj.children) Object(child, indent + 2);
        t += Indent(indent) + "end\n";
    }

    std::string Properties(const std::vector<SkinProperty>& props, int indent, const std::string& stem) {
        std::string out;
        for (const SkinProperty& p : props) {
            // Each property adds its own path to the file stem, so a picture in Glyph of Button1
            // is saved as "Button1.Glyph.<ext>".
            out += Indent(indent) + RenderPath(p.path) + " = " +
                   Value(p.value, indent, stem + "." + SafeFileName(p.path), p.path) + "\n";
        }
        return out;
    }

    static std::string IndexText(const SkinValue& v) {
        // A bare number is used only when its tag is the one SmallestIntegerTag gives for that
        // value; otherwise the form name is written around it to keep the stored width.
        if (SmallestIntegerTag(v.integer) == v.tag) return std::to_string(v.integer);
        return std::string(IntegerFormName(v.tag)) + "(" + std::to_string(v.integer) + ")";
    }

    std::string Value(const SkinValue& v, int indent, const std::string& stem, std::string_view path) {
        switch (v.tag) {
            case ValueTag::Null:
                return "null";
            case ValueTag::Nil:
                return "nil";
            case ValueTag::True:
                return "True";
            case ValueTag::False:
                return "False";
            case ValueTag::Int8:
            case ValueTag::Int16:
            case ValueTag::Int32:
            case ValueTag::Int64: {
                std::string number = std::to_string(v.integer);
                // Colours read best as $00BBGGRR.
                const std::size_t dot = path.rfind('.');
                const std::string_view last = path.substr(dot == std::string_view::npos ? 0 : dot + 1);
                // For example 255 on "Font.Color" is written as $000000FF; only values from 0 to
                // 0xFFFFFFFF are written in hex.
                if (last.find("Color") != std::string_view::npos && v.integer >= 0 && v.integer <= 0xFFFFFFFF) {
                    number = "$" + HexDigits(static_cast<std::uint64_t>(v.integer), 8);
                }
                if (SmallestIntegerTag(v.integer) == v.tag) return number;
                return std::string(IntegerFormName(v.tag)) + "(" + number + ")";
            }
            case ValueTag::Extended: {
                const double d = skin::ExtendedToDouble(v.extended);
                // Written as a decimal only if it is finite and the conversion back to extended
                // gives the same bytes; otherwise the raw bytes are written in hex.
                if (std::isfinite(d) && skin::DoubleToExtended(d) == v.extended) return BareReal(d);
                std::string hex;
                for (std::uint8_t b : v.extended) hex += HexDigits(b, 2);
                return "extended($" + hex + ")";
            }
            case ValueTag::Single: {
                // The value is kept as a double, so it is first narrowed to single bits; a
                // non-finite value is written as those bits in hex.
                const std::uint32_t bits = skin::DoubleToSingleBits(v.real);
                const float f = std::bit_cast<float>(bits);
                if (std::isfinite(f)) return "single(" + ShortestReal(f) + ")";
                return "single($" + HexDigits(bits, 8) + ")";
            }
            case ValueTag::Double:
            case ValueTag::Date: {
                const char* form = v.tag == ValueTag::Double ? "double(" : "date(";
                // A non-finite double or date is written as its 64-bit pattern in 16 hex digits.
                if (std::isfinite(v.real)) return form + ShortestReal(v.real) + ")";
                return form + ("$" + HexDigits(std::bit_cast<std::uint64_t>(v.real), 16)) + ")";
            }
            case ValueTag::Currency:
                return "currency(" + CurrencyText(v.integer) + ")";
            case ValueTag::String:
            case ValueTag::LString: {
                const Pieces pieces = AnsiPieces(v.text);
                auto plain = PlainString(pieces);
                const std::string literal = RenderPieces(pieces);
                // A bare literal is used only when PlainString reads it back to this exact value,
                // tag included; otherwise the string(...) or lstring(...) form keeps the tag.
                if (plain && *plain == v) return literal;
                return (v.tag == ValueTag::String ? "string(" : "lstring(") + literal + ")";
            }
            case ValueTag::WString: {
                const Pieces pieces = WidePieces(v.text);
                auto plain = PlainString(pieces);
                const std::string literal = RenderPieces(pieces);
                if (plain && *plain == v) return literal;
                return "wstring(" + literal + ")";
            }
            case ValueTag::Utf8String:
                // A UTF-8 string always has its form written around it.
                return "utf8(" + RenderPieces(Utf8Pieces(v.text)) + ")";
            case ValueTag::Ident:
                // An identifier that IsValueWord reserves for a value must be written in the
                // ident(...) form, or it would read back as that value.
                if (IsPlainIdent(v.text) && !IsValueWord(v.text)) return v.text;
                return "ident(" + RenderPieces(Utf8Pieces(v.text)) + ")";
            case ValueTag::Binary:
                return Binary(v.binary, indent, stem);
            case ValueTag::Set: {
                std::string out = "[";
                // Set members are written as names, with a comma and a space between them.
                for (std::size_t i = 0; i < v.set.size(); ++i) out += (i ? ", " : "") + RenderName(v.set[i]);
                return out + "]";
            }
            case ValueTag::List: {
                // Each list element goes on its own line, and its position in the list is added to
                // the file stem.
                if (v.list.empty()) return "()";
                std::string out = "(";
                for (std::size_t i = 0; i < v.list.size(); ++i) {
                    out +=
                        "\n" + Indent(indent + 2) + Value(v.list[i], indent + 2, stem + "." + std::to_string(i), path);
                }
                return out + ")";
            }
            case ValueTag::Collection: {
                if (v.items.empty()) return "<>";
                std::string out = "<";
                for (std::size_t i = 0; i < v.items.size(); ++i) {
                    const SkinCollectionItem& item = v.items[i];
                    out += "\n" + Indent(indent + 2) + "item";
                    // An item's index is written only when the item has an index tag, in the same
                    // form as an object's position.
                    if (item.index_tag) {
                        SkinValue index;
                        index.tag = *item.index_tag;
                        index.integer = item.index;
                        out += " [" + IndexText(index) + "]";
                    }
                    // The item's file stem comes from its Name property if it has a usable one, or
                    // from its position in the collection.
                    out += "\n" + Properties(item.properties, indent + 4, stem + "." + ItemName(item, i));
                    out += Indent(indent + 2) + "end";
                }
                return out + ">";
            }
        }
        return "null";
    }

    // Uses the first Name property whose text is a non-empty plain identifier; otherwise the
    // ordinal is used, so items without one are named "0", "1", and so on.
    static std::string ItemName(const SkinCollectionItem& item, std::size_t ordinal) {
        for (const SkinProperty& p : item.properties) {
            if (p.path != "Name") continue;
            auto text = skin::AsText(p.value);
            if (text && !text->empty() && IsPlainIdent(*text)) return *text;
        }
        return std::to_string(ordinal);
    }

    std::string Binary(const Bytes& bytes, int indent, const std::string& stem) {
        ByteView b(bytes);
        // A picture's data starts with a length byte and then that many bytes naming its kind; the
        // length must be more than zero and fit inside the data.
        if (!b.empty() && b[0] > 0 && std::size_t(b[0]) + 1 <= b.size()) {
            const std::string kind = AsString(b.subspan(1, b[0]));
            ByteView rest = b.subspan(1 + std::size_t(b[0]));
            if (IsGraphicKind(kind)) {
                bool fits = true;
                if (HasLengthField(kind)) {
                    // For kinds with a length field, the next four bytes, read little-endian, must
                    // equal the number of bytes after them; only then are those four bytes dropped
                    // and the rest saved as the picture.
                    fits = rest.size() >= 4 &&
                           (std::uint64_t(rest[0]) | std::uint64_t(rest[1]) << 8 | std::uint64_t(rest[2]) << 16 |
                            std::uint64_t(rest[3]) << 24) == rest.size() - 4;
                    if (fits) rest = rest.subspan(4);
                }
                if (fits) return "picture(" + kind + ", " + FileLiteral(stem, rest) + ")";
            }
        }
        const std::string_view ext = SignatureExtension(b);
        // Other data with a known image signature becomes a file, except EMF; anything else is
        // written as hex.
        if (!ext.empty() && ext != "emf") return "file(" + FileLiteral(stem, b) + ")";
        if (bytes.empty()) return "{}";
        std::string out = "{";
        // The hex is written 32 bytes (64 digits) to a line, each line indented one step deeper
        // than the property.
        for (std::size_t i = 0; i < bytes.size(); i += 32) {
            out += "\n" + Indent(indent + 2);
            for (std::size_t j = i; j < std::min(bytes.size(), i + 32); ++j) out += HexDigits(bytes[j], 2);
        }
        return out + "}";
    }

    // Saves data as a new file entry and returns its name as a literal; the extension comes from
    // the data's signature, or "bin" if there is none.
    std::string FileLiteral(std::string stem, ByteView data) {
        std::string ext(SignatureExtension(data));
        if (ext.empty()) ext = "bin";
        // File systems take names of up to 255 units; odd names are cut well short of that.
        if (stem.size() > kMaxStem) {
            std::size_t cut = kMaxStem;
            while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
            stem.resize(cut);
        }
        std::string name = stem + "." + ext;
        // Names are compared in lower case, so if "Button1.Glyph.png" has been used,
        // "button1.glyph.png" becomes "button1.glyph-2.png", then -3 and so on.
        for (int n = 2; used_.count(LowerAscii(name)); ++n) name = stem + "-" + std::to_string(n) + "." + ext;
        used_.insert(LowerAscii(name));
        out_.files.emplace_back(name, Bytes(data.begin(), data.end()));
        return RenderPieces(Utf8Pieces(name));
    }

    DecompiledSkin out_;
    // Lower-cased names of every file extracted so far in this run.
    std::set<std::string> used_;
};

}  // namespace
}  // namespace skin_text

Result<DecompiledSkin> DecompileSkin(ByteView stream) {
    skin::SkinReadResult read = skin::ReadComponentStream(stream);
    // A stream that the reader cannot read to the end gives an error containing the reader's
    // message, and no text.
    if (!read.complete) return Result<DecompiledSkin>::Fail("the component stream does not read: " + read.error);
    return skin_text::Decompiler().Run(read.root);
}

}  // namespace orlo::pack
