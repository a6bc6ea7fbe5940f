/*
 * Maps skin property values onto colours and font settings for the controls. ColorFromValue
 * accepts either a colour number or a colour identifier, which it looks up in kColors, and sends
 * both through FromNumber. FromNumber splits values into plain 0x00BBGGRR colours, system colours
 * that SystemColor turns into fixed pixels, and values that give no colour. ApplyFontProperty
 * edits a FontSpec one "Font.<sub>" property at a time and uses ColorFromValue for the Color
 * property.
 */
#include "ui/skin_properties.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "skin/skin_values.h"

namespace orlo::ui {

using skin::AsIdent;
using skin::AsInteger;
using skin::AsText;
using skin::SkinValue;
using skin::ValueTag;

namespace {

struct NamedColor {
    std::string_view name;
    // The high byte marks the kind: zero for a plain colour, 0xFF for a system colour whose index
    // sits in the low byte.
    std::uint32_t value;  // 0x00BBGGRR, or 0xFF0000nn for a system colour
};

// Neither of these two sentinels has a zero or 0xFF high byte, so FromNumber checks for them first
// and turns both into no colour.
constexpr std::uint32_t kNone = 0x1FFFFFFF;
constexpr std::uint32_t kDefault = 0x20000000;

// Searched in order for the first case-insensitive name match. Several names share a value
// (clSilver and clLtGray, for example), which is harmless because only the value is kept.
constexpr std::array<NamedColor, 45> kColors = {{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", kNone},
    {"clDefault", kDefault},
    {"clScrollBar", 0xFF000000},
    {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},
    {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
}};

// The classic scheme's system colours; the skin names them, the launcher needs fixed pixels
// (the see-through colour must match what is painted exactly).
std::optional<platform::Rgb> SystemColor(std::uint32_t index) {
    // Any index without a case here, including the gaps such as 0x04 and 0x06, falls back to
    // kButtonFace.
    switch (index) {
        case 0x05:
        case 0x0E:
        case 0x14:
            return platform::Rgb{0xFF, 0xFF, 0xFF};
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x12:
        case 0x17:
        case 0x15:
            return platform::Rgb{0, 0, 0};
        case 0x0D:
            return platform::Rgb{0x33, 0x99, 0xFF};
        case 0x10:
        case 0x11:
            return platform::Rgb{0xA0, 0xA0, 0xA0};
        case 0x18:
            return platform::Rgb{0xFF, 0xFF, 0xE1};
        case 0x02:
            return platform::Rgb{0x99, 0xB4, 0xD1};
        case 0x03:
            return platform::Rgb{0xBF, 0xCD, 0xDB};
        case 0x01:
            return platform::Rgb{0, 0, 0};
        case 0x16:
            return platform::Rgb{0xE3, 0xE3, 0xE3};
        default:
            return kButtonFace;
    }
}

std::optional<platform::Rgb> FromNumber(std::int64_t number) {
    // Only the low 32 bits are kept, so a negative skin number such as -16777201 wraps to
    // 0xFF00000F and is read as a system colour.
    const auto value = static_cast<std::uint32_t>(number);
    if (value == kNone || value == kDefault) return std::nullopt;
    // For example, 0xFF00000D masks to index 0x0D, which gives the highlight pixel {0x33, 0x99,
    // 0xFF}.
    if ((value & 0xFF000000u) == 0xFF000000u) return SystemColor(value & 0xFF);
    // Any other non-zero high byte is not a colour this code can paint.
    if (value & 0xFF000000u) return std::nullopt;
    // Bytes are read low to high as red, green, blue: 0x0000FF gives Rgb{0xFF, 0, 0}, matching
    // clRed.
    return platform::Rgb{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16)};
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Strings of different lengths never match, and characters are compared one by one after
    // std::tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<platform::Rgb> ColorFromValue(const SkinValue& value) {
    // A number is tried before an identifier, and any other kind of value, such as quoted text,
    // gives no colour.
    if (auto number = AsInteger(value)) return FromNumber(*number);
    if (auto ident = AsIdent(value)) {
        for (const NamedColor& c : kColors)
            if (EqualsNoCase(c.name, *ident)) return FromNumber(c.value);
    }
    return std::nullopt;
}

bool ApplyFontProperty(platform::FontSpec& font, std::string_view sub, const SkinValue& value) {
    if (sub == "Name") {
        auto name = AsText(value);
        // An empty or non-text name is refused, so the font's face stays as it was.
        if (!name || name->empty()) return false;
        font.face = *name;
        return true;
    }
    if (sub == "Height" || sub == "Size") {
        auto n = AsInteger(value);
        // Values outside ±1000 are refused before conversion, which keeps the multiplication below
        // well inside int range.
        if (!n || *n < -1000 || *n > 1000) return false;
        // Size is in points; the form's height is in pixels at 96 dots per inch.
        font.height = sub == "Height" ? static_cast<int>(*n) : -static_cast<int>((*n * 96 + 36) / 72);
        return true;
    }
    if (sub == "Color") {
        // Only the kind of value is checked here. An unknown identifier, clNone or clDefault still
        // counts as applied and sets the default Rgb{}.
        if (value.tag != ValueTag::Ident && !AsInteger(value)) return false;
        font.color = ColorFromValue(value).value_or(platform::Rgb{});
        return true;
    }
    if (sub == "Style") {
        if (value.tag != ValueTag::Set) return false;
        // The set replaces the whole style: every flag is cleared first, so an empty set gives
        // plain text, and unknown members are ignored.
        font.bold = font.italic = font.underline = font.strike_out = false;
        for (const std::string& member : value.set) {
            if (member == "fsBold")
                font.bold = true;
            else if (member == "fsItalic")
                font.italic = true;
            else if (member == "fsUnderline")
                font.underline = true;
            else if (member == "fsStrikeOut")
                font.strike_out = true;
        }
        return true;
    }
    // These subs report success without touching the font, and any other sub is refused.
    return sub == "Charset" || sub == "Pitch" || sub == "Quality" || sub == "Orientation";
}

}  // namespace orlo::ui
