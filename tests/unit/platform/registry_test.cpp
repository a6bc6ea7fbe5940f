/*
 * Tests ReadRegistryValue and WriteRegistryValue under the LocalMachine and CurrentUser roots. On
 * Windows they use the real registry, and TearDown deletes SOFTWARE\<unique> in both roots.
 * Elsewhere a headless emulation stores values under the folder named by ORLO_REGISTRY_DIR, which
 * SetUp points at a fresh temporary folder. The tests cover round trips, names and keys that
 * ignore case, and missing values read as nullopt. On the headless side they also cover keys that
 * would leave the folder and a damaged values file.
 */
#include "platform/files.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <random>
#include <string>

namespace orlo::platform {
namespace {

std::string UniqueName() {
    std::random_device rd;
    // Two random draws joined together make the key name unlikely to clash with another test or
    // run.
    return "OrloTest " + std::to_string(rd()) + std::to_string(rd());
}

// Every test works below a key of its own: the real registry under Wine, a scratch folder for
// the headless emulation.
class Registry : public testing::Test {
  protected:
    void SetUp() override {
        unique_ = UniqueName();
        // ExePath sits below the unique key, so deleting the unique key's tree in TearDown removes
        // everything the test wrote.
        key_ = "\\SOFTWARE\\" + unique_ + "\\ExePath";
#ifndef _WIN32
        // The folder name has spaces and Chinese characters, so the emulation's path conversion is
        // exercised on them.
        folder_ = TempDirectory() / PathFromUtf8("orlo registry (测试) " + unique_);
        // Set before any registry call, replacing any value already in the environment.
        setenv("ORLO_REGISTRY_DIR", PathToUtf8(folder_).c_str(), 1);
#endif
    }
    void TearDown() override {
#ifdef _WIN32
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            HKEY software = nullptr;
            // Opens SOFTWARE in the 32-bit registry view; a root that cannot be opened is skipped.
            if (RegOpenKeyExW(root, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) != ERROR_SUCCESS)
                continue;
            std::string name = unique_;
            // Widening each char is exact here, because UniqueName is built only from ASCII
            // letters, digits and a space.
            RegDeleteTreeW(software, std::wstring(name.begin(), name.end()).c_str());
            RegCloseKey(software);
        }
#else
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
#endif
    }

    std::string unique_;
    std::string key_;
    std::filesystem::path folder_;
};

TEST_F(Registry, ValuesComeBackAsWrittenUnderEachRoot) {
    struct Case {
        RegistryRoot root;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {RegistryRoot::LocalMachine, "Path12", "C:\\Games\\GameClient12\\"},
        {RegistryRoot::LocalMachine, "Path7", "D:\\传奇 游戏\\客户端\\"},
        {RegistryRoot::CurrentUser, "Desktop", "C:\\Users\\玩家\\桌面"},
        {RegistryRoot::CurrentUser, "Empty", ""},
        {RegistryRoot::CurrentUser, "Blanks", "  padded  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteRegistryValue(c.root, key_, c.name, c.text));
        EXPECT_EQ(ReadRegistryValue(c.root, key_, c.name), c.text);
    }
    // The two roots are separate stores.
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::CurrentUser, key_, "Path12"), std::nullopt);
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key_, "Desktop"), std::nullopt);
}

TEST_F(Registry, AWriteReplacesTheValueWhateverTheCaseOfItsName) {
    ASSERT_TRUE(WriteRegistryValue(RegistryRoot::LocalMachine, key_, "Path12", "C:\\old\\"));
    ASSERT_TRUE(WriteRegistryValue(RegistryRoot::LocalMachine, key_, "PATH12", "C:\\new\\"));
    // Written as PATH12 and read as path12, the value is the second write's.
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key_, "path12"), "C:\\new\\");
    // Key names ignore case as well, and the leading separator is optional.
    std::string other_spelling = "software\\" + unique_ + "\\EXEPATH";
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, other_spelling, "Path12"), "C:\\new\\");
}

TEST_F(Registry, MissingKeysAndValuesReadAsNothing) {
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key_, "Path12"), std::nullopt);
    ASSERT_TRUE(WriteRegistryValue(RegistryRoot::LocalMachine, key_, "Path12", "x"));
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key_, "Path13"), std::nullopt);
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key_ + "\\Sub", "Path12"), std::nullopt);
    // A value of the parent key is not one of its subkey's.
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, "\\SOFTWARE\\" + unique_, "Path12"), std::nullopt);
}

#ifndef _WIN32
TEST_F(Registry, HeadlessKeysCannotLeaveTheRegistryFolder) {
    // Keys with .., ., a forward slash, nothing, or only separators: writes fail and reads give
    // nullopt.
    const char* keys[] = {"\\SOFTWARE\\..\\..\\..\\escape", "..", "\\SOFTWARE\\.\\x", "\\SOFTWARE\\a/b", "", "\\\\"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(WriteRegistryValue(RegistryRoot::LocalMachine, key, "Path", "x"));
        EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key, "Path"), std::nullopt);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "escape"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "escape"));
}

TEST_F(Registry, HeadlessValuesSurviveInTheFolderNamedByTheEnvironment) {
    ASSERT_TRUE(WriteRegistryValue(RegistryRoot::LocalMachine, key_, "Path12", "C:\\游戏\\"));
    EXPECT_EQ(HeadlessRegistryDirectory(), folder_);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "HKEY_LOCAL_MACHINE"));
    // A damaged key file reads as an empty key and is rewritten whole.
    auto file = folder_ / "HKEY_LOCAL_MACHINE" / "software";
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder_))
        if (entry.path().filename() == "values.json") file = entry.path();
    ASSERT_TRUE(ReplaceFileContents(file, "{\"Path12\": "));
    // The truncated JSON reads as an empty key; the next write rewrites the file, and its value
    // then reads back.
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key_, "Path12"), std::nullopt);
    ASSERT_TRUE(WriteRegistryValue(RegistryRoot::LocalMachine, key_, "Path13", "y"));
    EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, key_, "Path13"), "y");
}
#endif

}  // namespace
}  // namespace orlo::platform
