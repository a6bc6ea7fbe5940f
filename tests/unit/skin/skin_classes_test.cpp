/*
 * Checks the skin class registry: exactly 29 names, a sample that must be registered, and base
 * classes plus the empty name that must not be.
 */
#include "skin/skin_classes.h"

#include <gtest/gtest.h>

namespace orlo::skin {
namespace {

TEST(SkinClasses, OnlyTheTwentyNineKindsAreRegistered) {
    EXPECT_EQ(RegisteredSkinClasses().size(), 29u);
    for (auto name : {"TuStartBtton", "TLoginExchange", "Tu360Btton", "TuForm"})
        EXPECT_TRUE(IsRegisteredSkinClass(name)) << name;
    // Bases only, never created from a skin.
    for (auto name : {"TuEdit", "TCheckImageButton", "TuCustomForm", "TButton", ""})
        EXPECT_FALSE(IsRegisteredSkinClass(name)) << name;
}

}  // namespace
}  // namespace orlo::skin
