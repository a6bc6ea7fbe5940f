/*
 * Holds the fixed table of class names a skin may create and answers lookups against it. Matching
 * is exact and case-sensitive, done by linear search over the table.
 */
#include "skin/skin_classes.h"

#include <algorithm>
#include <array>

namespace orlo::skin {
namespace {

// Names are matched byte for byte against what skins contain, so each entry must stay spelt
// exactly as skins write it, odd spellings included.
constexpr std::array<std::string_view, 29> kClasses = {
    "TuImageButton",
    "TuURLButton",
    "TuStartBtton",
    "TuMinimizeButton",
    "TuCloseButton",
    "TuConfigButton",
    "TuRegisterButton",
    "TuChangePassButton",
    "TuGetBackPassButton",
    "TuWebBrowser",
    "TuCurProgressBar",
    "TuAllProgressBar",
    "TuLable",
    "TuInfLable",
    "TuImage",
    "TuTreeView",
    "TuServerCombobox",
    "TuResolutionCombobox",
    "TuResolutionButton",
    "TuRepairButton",
    "TuForm",
    "TuIDEdit",
    "TuPWEdit",
    "TuPhoneBtn",
    "TuPhoneRepairButton",
    "TLoginExchange",
    "TuQQBtton",
    "TuWeiXinBtton",
    "Tu360Btton",
};

}  // namespace

// A view of the static table, valid for the whole run of the program.
std::span<const std::string_view> RegisteredSkinClasses() { return kClasses; }

// Case-sensitive: a name differing only in letter case is not registered.
bool IsRegisteredSkinClass(std::string_view class_name) {
    return std::find(kClasses.begin(), kClasses.end(), class_name) != kClasses.end();
}

}  // namespace orlo::skin
