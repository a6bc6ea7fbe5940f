// Turning skin values into what the controls want: colours and fonts, as the
// component kinds' property types define them.
#pragma once
#include <optional>
#include <string_view>

#include "platform/forms.h"
#include "skin/skin_stream.h"

namespace orlo::ui {

// The platform's button face: the main window's see-through colour unless the skin says other.
inline constexpr platform::Rgb kButtonFace{0xF0, 0xF0, 0xF0};

// A colour identifier ("clLime", "clBtnFace") or a colour number (0x00BBGGRR, system colours
// 0xFF0000nn). None for clNone, clDefault and what is no colour.
std::optional<platform::Rgb> ColorFromValue(const skin::SkinValue& value);

// Applies a "Font.<sub>" property (Name, Height, Size, Color, Style; Charset, Pitch, Quality and
// Orientation are accepted and change nothing). False when it cannot be applied.
bool ApplyFontProperty(platform::FontSpec& font, std::string_view sub, const skin::SkinValue& value);

}  // namespace orlo::ui
