/*
 * Checks that CreateShellLink writes a link whose target, working directory and description
 * survive paths with blanks and CJK characters, and that it refuses a folder that does not exist.
 * ReadLink reads each link back: on Windows through the shell's own COM link object, elsewhere
 * through ReadHeadlessShellLink. Because of that, the same test bodies run on both builds. The
 * last test only checks that DesktopDirectory gives a non-empty absolute path.
 */
#include "platform/files.h"
#include "support/scratch_dir.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#endif

#include <fstream>
#include <random>

namespace orlo::platform {
namespace {

// The three values a test compares, filled the same way whichever reader produced them.
struct LinkContents {
    std::filesystem::path target, working_dir;
    std::string description;
};

// Gives nullopt when COM cannot start, the link object cannot be made, the file cannot be loaded
// or any of the three getters fails.
std::optional<LinkContents> ReadLink(const std::filesystem::path& link_path) {
#ifdef _WIN32
    // Read back through the shell's own object, as Explorer would.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return std::nullopt;
    // Set only after every step has succeeded, so a partial read still comes back as nullopt.
    std::optional<LinkContents> result;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t target[MAX_PATH] = {}, dir[MAX_PATH] = {}, description[MAX_PATH] = {};
            // SLGP_RAWPATH asks for the target path as stored in the link, with environment
            // variables left unexpanded. Each buffer is zero-filled and takes at most MAX_PATH
            // characters.
            if (SUCCEEDED(file->Load(link_path.c_str(), STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
                SUCCEEDED(link->GetWorkingDirectory(dir, MAX_PATH)) &&
                SUCCEEDED(link->GetDescription(description, MAX_PATH))) {
                std::wstring d(description);
                // Two passes: with a null buffer the call returns the byte count, and the second
                // call fills a string of exactly that size. A description of five CJK characters
                // gives 15 bytes. The explicit length means no terminating null is converted.
                int n =
                    WideCharToMultiByte(CP_UTF8, 0, d.data(), static_cast<int>(d.size()), nullptr, 0, nullptr, nullptr);
                std::string utf8(static_cast<size_t>(n), '\0');
                WideCharToMultiByte(CP_UTF8, 0, d.data(), static_cast<int>(d.size()), utf8.data(), n, nullptr, nullptr);
                result = LinkContents{std::filesystem::path(target), std::filesystem::path(dir), utf8};
            }
            // The IPersistFile obtained from the link is released before the link that gave it.
            file->Release();
        }
        link->Release();
    }
    // Reached only after CoInitializeEx succeeded, because its failure returned earlier, so every
    // initialisation is paired with this call.
    CoUninitialize();
    return result;
#else
    // Headless builds keep links in their own form, read back through the same platform layer that
    // wrote them.
    auto link = ReadHeadlessShellLink(link_path);
    if (!link) return std::nullopt;
    return LinkContents{link->target, link->working_dir, link->description};
#endif
}

// std::filesystem::equivalent compares file identity, not spelling, so differences in separators
// or case between the stored and expected paths do not fail the test.
TEST(ShellLink, PointsAtTheTargetWithItsDirectoryAndDescription) {
    testing::ScratchDir dir{"orlo link (桌面)"};
    const auto game_dir = dir.path() / PathFromUtf8("GameClient12 游戏");
    std::filesystem::create_directories(game_dir);
    const auto target = game_dir / PathFromUtf8("传奇登陆器.exe");
    // The target has to exist, because equivalent can only compare paths that exist.
    std::ofstream(target) << "launcher";
    const auto link_path = dir.path() / PathFromUtf8("传奇登陆器.lnk");

    ASSERT_TRUE(CreateShellLink(link_path, target, game_dir, "传奇登陆器"));
    auto link = ReadLink(link_path);
    ASSERT_TRUE(link);
    EXPECT_TRUE(std::filesystem::equivalent(link->target, target)) << PathToUtf8(link->target);
    EXPECT_TRUE(std::filesystem::equivalent(link->working_dir, game_dir)) << PathToUtf8(link->working_dir);
    EXPECT_EQ(link->description, "传奇登陆器");
}

TEST(ShellLink, FailsWhereTheFolderDoesNotExist) {
    testing::ScratchDir dir{"orlo link (桌面)"};
    const auto target = dir.path() / "Launcher.exe";
    std::ofstream(target) << "launcher";
    // The link's folder is missing; the call must fail and must not create that folder on the way.
    EXPECT_FALSE(CreateShellLink(dir.path() / "missing" / "Launcher.lnk", target, dir.path(), "Launcher"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(DesktopDirectory, IsAnAbsolutePath) {
    auto desktop = DesktopDirectory();
    ASSERT_FALSE(desktop.empty());
    EXPECT_TRUE(desktop.is_absolute()) << PathToUtf8(desktop);
}

}  // namespace
}  // namespace orlo::platform
