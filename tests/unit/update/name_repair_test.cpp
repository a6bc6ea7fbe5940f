/*
 * Tests ModifyExeFileName, which renames a game module executable in a folder to Game.exe.
 * Executable builds a PE image whose version resource carries a chosen FileDescription: "game
 * Module" marks a module, and the other description marks a launcher copy. A table of cases writes
 * files into a fresh TempTree, runs the rename with an application name and compares the full
 * listing afterwards. A second test checks that only the folder's own files are looked at, with or
 * without a trailing separator.
 */
#include "update/name_repair.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/version_image.h"
#include "temp_tree.h"

namespace orlo {
namespace {

using namespace orlo::testing;

// The version resource holds FileDescription set to the argument and FileVersion 1.0.0.1.
Bytes Executable(std::u16string description) {
    BlockSpec spec;
    spec.tables = {{u"080404B0", {Str(u"FileDescription", description), Str(u"FileVersion", u"1.0.0.1")}}};
    return PeImage(false, VersionBlock(spec)).bytes;
}

TEST(NameRepair, TheGameModuleBecomesGameExeUnlessOneIsThere) {
    struct Case {
        const char* what;
        std::set<std::string> before;  // "m" prefix: a game module; "l": a launcher copy; else plain text
        std::string app_name;
        std::set<std::string> after;
    };
    const std::vector<Case> cases = {
        {"module renamed", {"m:client.exe", "readme.txt"}, "", {"Game.exe", "readme.txt"}},
        {"Game.exe present", {"m:client.exe", "x:Game.exe"}, "", {"client.exe", "Game.exe"}},
        {"upper-case extension", {"m:CLIENT.EXE"}, "", {"Game.exe"}},
        {"module without .exe", {"m:client.dll"}, "", {"client.dll"}},
        {"launcher description", {"l:client.exe"}, "", {"client.exe"}},
        {"name holds the application name", {"m:My Game Login.exe"}, "Game Login", {"My Game Login.exe"}},
        {"application name is case-sensitive", {"m:my game login.exe"}, "Game Login", {"Game.exe"}},
        {"plain files untouched", {"x:a.exe", "b.txt"}, "", {"a.exe", "b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        for (const auto& f : c.before) {
            // Prefixes are stripped before writing; "x:" and unprefixed names both become
            // plain-text files, and "x:" only marks the name as one that would otherwise look like
            // a module target.
            if (f.rfind("m:", 0) == 0) {
                WriteFile(tree / f.substr(2), Executable(u"game Module"));
            } else if (f.rfind("l:", 0) == 0) {
                WriteFile(tree / f.substr(2), Executable(u"游戏登陆器"));
            } else {
                WriteFile(tree / (f.rfind("x:", 0) == 0 ? f.substr(2) : f), "plain");
            }
        }
        ModifyExeFileName(tree.path(), c.app_name);
        EXPECT_EQ(Listing(tree.path()), c.after);
    }
}

TEST(NameRepair, WorksOnlyDirectlyInTheFolderWithOrWithoutATrailingSeparator) {
    for (bool trailing : {false, true}) {
        SCOPED_TRACE(trailing);
        TempTree tree;
        // sub/deep.exe is a module one level down and must be left as it is.
        WriteFile(tree / "sub" / "deep.exe", Executable(u"game Module"));
        WriteFile(tree / "top.exe", Executable(u"game Module"));
        std::filesystem::path dir = tree.path();
        // Appending preferred_separator checks that a path ending in a separator names the same
        // folder.
        if (trailing) dir += std::filesystem::path::preferred_separator;
        ModifyExeFileName(dir, "Login");
        EXPECT_EQ(Listing(tree.path()), (std::set<std::string>{"Game.exe", "sub/", "sub/deep.exe"}));
    }
    // A folder that does not exist must be passed over without throwing.
    ModifyExeFileName(std::filesystem::path(ORLO_TEST_DATA) / "no-such-folder", "");  // silent
}

}  // namespace
}  // namespace orlo
