/*
 * Tests how the launcher picks the folder that holds the game client, keeps a copy of itself
 * there, restores the client's main executable from a backup and makes a desktop shortcut. Each
 * test gets a scratch folder and a random channel number, and registry value names come from that
 * number, so tests cannot see each other's records. Outside Windows, SetUp points the headless
 * registry and HOME into the scratch folder, so the registry and the desktop stay inside it. A
 * TraceLines object notes how long the shared trace file is when it is made, so checks see only
 * lines written after that. Fake executables carry a version resource and a trailing tag, so a
 * test can tell which bytes a copy came from.
 */
#include "launch/game_directory.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "launch/desktop_shortcut.h"
#include "launch/game_start.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "support/trace_file.h"
#include "support/version_image.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;
using platform::PathFromUtf8;
using platform::PathToUtf8;

unsigned Random() {
    // Seeded once per process and shared by channel numbers, folder names and shortcut names, so
    // values differ between tests run in the same process.
    static std::mt19937 generator{std::random_device{}()};
    return generator();
}

// Before anything traces: the trace file is chosen at the first line written.
const std::string& kTracePath = testing::TestTracePath();

// The trace file goes with the test process.
class TraceFileRemoval : public ::testing::Environment {
  public:
    // Errors are swallowed because the trace file may never have been created if nothing traced.
    void TearDown() override {
        std::error_code ec;
        fs::remove(PathFromUtf8(kTracePath), ec);
    }
};
// googletest takes ownership of the environment object; the constant only forces registration
// during static initialisation.
[[maybe_unused]] ::testing::Environment* const kTraceRemoval =
    ::testing::AddGlobalTestEnvironment(new TraceFileRemoval);

// Reads at most 16 MiB (1 << 24). On failure it returns the marker text "<missing>", so a missing
// file never compares equal to empty expected content.
std::string ReadFile(const fs::path& path) { return platform::ReadWholeFile(path, 1 << 24).value_or("<missing>"); }

void WriteFile(const fs::path& path, std::string_view bytes) {
    // Writes in binary mode so the bytes arrive unchanged. The stream is a temporary, so the file
    // is closed and complete before the next statement reads or copies it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An executable with a version resource, tagged at its end so a test can tell which one a copy
// came from. An empty description gives a file without a version resource.
std::string Executable(const std::string& description, const std::string& version, std::string_view tag) {
    // Builds a PE image whose one string table holds FileDescription and FileVersion, converted
    // from UTF-8 to UTF-16. The result always ends in "|" plus the tag, so two images with the
    // same version info still differ byte for byte.
    std::string bytes;
    if (!description.empty()) {
        testing::BlockSpec spec;
        spec.tables = {{u"080404B0",
                        {testing::Str(u"FileDescription", PathFromUtf8(description).u16string()),
                         testing::Str(u"FileVersion", PathFromUtf8(version).u16string())}}};
        const Bytes image = testing::PeImage(false, testing::VersionBlock(spec)).bytes;
        bytes.assign(image.begin(), image.end());
    } else {
        bytes = "MZ no version resource";
    }
    return bytes + "|" + std::string(tag);
}

const std::string kLauncher = Executable("游戏登陆器", "1.2.0.0", "running launcher");

// The lines traced since the object was made, without their time stamps.
class TraceLines {
  public:
    // start_ is the trace file's byte length at construction, or 0 if it cannot be read. Lines()
    // returns only what was appended after that point.
    TraceLines() : start_(platform::ReadWholeFile(PathFromUtf8(kTracePath), 1 << 24).value_or("").size()) {}
    std::vector<std::string> Lines() const {
        std::string text = platform::ReadWholeFile(PathFromUtf8(kTracePath), 1 << 24).value_or("");
        std::vector<std::string> lines;
        // std::min guards against a trace file that has become shorter than start_; in that case
        // no lines are returned rather than reading out of range.
        std::size_t pos = std::min(start_, text.size());
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            // A final line without a newline still counts. Setting pos to end + 1 then moves past
            // the end of the text and ends the loop.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            // Drops the first 24 characters, the time stamp and its trailing blank. A line of 24
            // characters or fewer is kept whole.
            lines.push_back(line.size() > 24 ? line.substr(24) : line);  // "2024-01-02 03:04:05.678 "
            pos = end + 1;
        }
        return lines;
    }
    // Only whole-line equality counts, so an expected line that is a prefix of a longer traced
    // line does not match.
    bool Has(std::string_view line) const {
        auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool HasPrefix(std::string_view prefix) const {
        auto lines = Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    }

  private:
    std::size_t start_;
};

// A scratch folder per test, the headless registry inside it, and a channel of its own: under
// Wine the record lives in the real registry, so each test writes only its own value and
// removes it again.
class GameDirectoryTest : public ::testing::Test {
  protected:
    // The channel falls in 100000 to 1000099999, which fits in an int. It makes both the registry
    // value name and the fallback folder name "GameClient<channel>" unique per test.
    void SetUp() override {
        ASSERT_FALSE(kTracePath.empty());
        channel_ = 100000 + static_cast<int>(Random() % 1000000000);
        // The folder name contains a blank and non-ASCII characters, so each path in the code
        // under test goes through the UTF-8 and wide conversions.
        root_ = platform::TempDirectory() / PathFromUtf8("orlo 游戏目录 " + std::to_string(Random()));
        fs::create_directories(root_);
#ifndef _WIN32
        // Without these overrides, headless registry writes and desktop shortcuts outside Windows
        // would land in the real home folder. They are created under root_, so removing root_ in
        // TearDown removes them too.
        setenv("ORLO_REGISTRY_DIR", PathToUtf8(root_ / "registry").c_str(), 1);
        setenv("HOME", PathToUtf8(root_ / "home").c_str(), 1);
        fs::create_directories(root_ / "home" / "Desktop");
#endif
    }
    void TearDown() override {
#ifdef _WIN32
        // On Windows the record goes to the real HKLM under the 32-bit view, so TearDown deletes
        // this test's value by hand.
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TrellClient\\ExePath", 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                          &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, (L"Path" + std::to_wstring(channel_)).c_str());
            RegCloseKey(key);
        }
        // The keys go too once nothing else lives in them.
        for (const wchar_t* path : {L"SOFTWARE\\TrellClient\\ExePath", L"SOFTWARE\\TrellClient"}) {
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) continue;
            // Both counts start at 1, so if the query fails the key counts as non-empty and is
            // kept.
            DWORD subkeys = 1, values = 1;
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr);
            RegCloseKey(key);
            // The child key is listed before its parent, so the parent can be empty and deleted in
            // the same pass.
            if (subkeys == 0 && values == 0) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, 0);
        }
#endif
        std::error_code ec;
        // remove_all with an error code does not throw if files are still locked; any leftover
        // only stays in the temp folder.
        fs::remove_all(root_, ec);
    }

    std::string ValueName() const { return GameDirectoryValueName(channel_); }
    std::optional<std::string> Recorded() const {
        // Reads through the platform layer directly rather than through the code under test, so
        // the checks do not depend on that code's trimming or tracing.
        return platform::ReadRegistryValue(platform::RegistryRoot::LocalMachine, kGameDirectoryKey, ValueName());
    }
    void Record(std::string_view text) {
        // ASSERT_TRUE inside a void helper only ends the helper. A failed write is still reported
        // as a test failure.
        ASSERT_TRUE(
            platform::WriteRegistryValue(platform::RegistryRoot::LocalMachine, kGameDirectoryKey, ValueName(), text));
    }

    fs::path Folder(std::string_view relative) {
        fs::path p = root_ / PathFromUtf8(relative);
        // Creates the folder and any missing parents, so every path a test asks for exists before
        // it is used.
        fs::create_directories(p);
        return p;
    }
    static void MakeClient(const fs::path& dir, std::string_view game_type) {
        // The game type "cq25D" gets two folders and two DLLs. Any other type gets mod_launcher,
        // mod_duva and libcocos2d.dll. These are the parts IsClientInstalled is tested against.
        const bool unity = game_type == "cq25D";
        for (const char* d : unity ? std::vector<const char*>{"Tavro3D_Data", "MonoBleedingEdge"}
                                   : std::vector<const char*>{"mod_launcher", "mod_duva"})
            fs::create_directories(dir / d);
        for (const char* f : unity ? std::vector<const char*>{"UnityPlayer.dll", "WinPixEventRuntime.dll"}
                                   : std::vector<const char*>{"libcocos2d.dll"})
            WriteFile(dir / f, "dll");
    }
    // The running launcher, placed in a folder of the scratch tree.
    fs::path PlaceLauncher(std::string_view folder, std::string_view file_name = "OrloLauncher.exe") {
        // Every placed launcher holds kLauncher's bytes, so a file equal to kLauncher proves the
        // launcher was copied.
        const fs::path exe = Folder(folder) / PathFromUtf8(file_name);
        WriteFile(exe, kLauncher);
        return exe;
    }
    GameDirectoryInputs Inputs(const fs::path& launcher_exe,
                               std::string_view game_type = "cq",
                               std::string_view app_name = "传奇世界") const {
        // ReadLauncherFileInfo reads the version resource from the file on disk, so the launcher
        // must be written before the inputs are built.
        return {launcher_exe, ReadLauncherFileInfo(launcher_exe), std::string(game_type), std::string(app_name),
                channel_};
    }

    int channel_ = 0;
    fs::path root_;
};

// ---- Choosing the folder

TEST_F(GameDirectoryTest, InsideACompleteClientTheLauncherFolderIsUsedWithoutRecordOrCopy) {
    // A complete client beside the launcher must win outright: the registry is neither read nor
    // written, no copy is made, and the shortcut points at the launcher itself.
    for (const char* game_type : {"cq", "cq25D"}) {
        SCOPED_TRACE(game_type);
        const fs::path exe = PlaceLauncher(std::string("客户端 ") + game_type);
        MakeClient(exe.parent_path(), game_type);
        // The client's main executable is written as well as the folders and DLLs from MakeClient.
        WriteFile(exe.parent_path() / ClientExecutableName(game_type), "client");
        TraceLines trace;

        const GameDirectory dir = SettleGameDirectory(Inputs(exe, game_type));

        EXPECT_EQ(dir.path, exe.parent_path());
        EXPECT_TRUE(dir.launcher_inside);
        EXPECT_TRUE(trace.Has("当前路径是游戏客户端 当前文件名(OrloLauncher.exe) 当前路径(" +
                              DirectoryText(exe.parent_path()) + ")"));
        EXPECT_FALSE(trace.HasPrefix("读取注册表路径"));
        EXPECT_FALSE(trace.HasPrefix("写入注册表路径"));
        EXPECT_EQ(Recorded(), std::nullopt);
        EXPECT_FALSE(fs::exists(exe.parent_path() / PathFromUtf8("传奇世界.exe")));
        EXPECT_EQ(ShortcutTarget(dir, exe, "传奇世界"), exe);
    }
}

TEST_F(GameDirectoryTest, AClientFolderNeedsEveryPartOfItsGameType) {
    // An empty missing entry means the client is complete and must be recognised. Any other entry
    // is removed before the check.
    struct Case {
        const char* game_type;
        const char* missing;
    };
    const Case cases[] = {
        {"cq", ""},
        {"cq", "mod_launcher"},
        {"cq", "mod_duva"},
        {"cq", "libcocos2d.dll"},
        {"cq25D", ""},
        {"cq25D", "Tavro3D_Data"},
        {"cq25D", "MonoBleedingEdge"},
        {"cq25D", "UnityPlayer.dll"},
        {"cq25D", "WinPixEventRuntime.dll"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game_type) + " without " + c.missing);
        const fs::path dir = Folder("client" + std::to_string(n++));
        MakeClient(dir, c.game_type);
        // *c.missing is non-zero exactly when the name is not empty, so the complete cases remove
        // nothing.
        if (*c.missing) fs::remove_all(dir / c.missing);
        EXPECT_EQ(IsClientInstalled(dir, c.game_type), !*c.missing);
        // The other game type's client is not this one.
        EXPECT_FALSE(IsClientInstalled(dir, std::string_view(c.game_type) == "cq" ? "cq25D" : "cq"));
    }
    // A file where a folder belongs does not count.
    const fs::path dir = Folder("client with files");
    // mod_duva is replaced by a plain file of the same name, which must not count as the folder.
    MakeClient(dir, "cq");
    fs::remove_all(dir / "mod_duva");
    WriteFile(dir / "mod_duva", "");
    EXPECT_FALSE(IsClientInstalled(dir, "cq"));
}

TEST_F(GameDirectoryTest, ElsewhereWithoutARecordTheFallbackIsCreatedRecordedAndGetsTheCopy) {
    // The launcher's folder has a blank and non-ASCII characters and no client parts, so there is
    // no record and the fallback path is taken.
    const fs::path exe = PlaceLauncher("下载/新 文件夹");
    TraceLines trace;

    const GameDirectory dir = SettleGameDirectory(Inputs(exe));

    // For example, channel 123456 gives "<launcher folder>/GameClient123456".
    const fs::path fallback = exe.parent_path() / ("GameClient" + std::to_string(channel_));
    EXPECT_EQ(dir.path, fallback);
    EXPECT_FALSE(dir.launcher_inside);
    EXPECT_TRUE(fs::is_directory(fallback));
    EXPECT_EQ(Recorded(), DirectoryText(fallback));
    EXPECT_EQ(ReadFile(fallback / PathFromUtf8("传奇世界.exe")), kLauncher);
    EXPECT_TRUE(trace.Has("当前路径不是游戏客户端 当前文件名(OrloLauncher.exe) 当前路径(" +
                          DirectoryText(exe.parent_path()) + ")"));
    // With no record the traced folder text is empty, so the whole line is the message and its
    // trailing blank.
    EXPECT_TRUE(trace.Has("目录不存在 "));
    EXPECT_TRUE(trace.Has("创建目录 " + DirectoryText(fallback)));
    EXPECT_TRUE(trace.Has("写入注册表路径 " + std::string(kGameDirectoryKey) + " " + ValueName() + " (" +
                          DirectoryText(fallback) + ")"));
    EXPECT_TRUE(trace.Has("当前登陆器版本信息 1.2.0.0"));
    EXPECT_TRUE(trace.Has("复制登陆器文件"));
    EXPECT_EQ(ShortcutTarget(dir, exe, "传奇世界"), fallback / PathFromUtf8("传奇世界.exe"));
}

TEST_F(GameDirectoryTest, ARecordThatIsNoAbsoluteFolderIsReplacedByTheFallback) {
    struct Case {
        const char* name;
        std::string record;
    };
    // The folder is made and then removed, so its path is absolute and well-formed but no longer
    // exists.
    const fs::path deleted = Folder("deleted client");
    fs::remove(deleted);
    const fs::path file = root_ / "a file";
    WriteFile(file, "not a folder");
    Folder("relative client");
    const Case cases[] = {
        {"deleted folder", DirectoryText(deleted)},
        {"a file", PathToUtf8(file)},
        {"relative", "relative client"},
        {"blanks", "   "},
    };
    // Each case writes its own record and uses its own launcher folder, so each fallback is
    // separate and its copy is checked fresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record(c.record);
        const fs::path exe = PlaceLauncher(std::string("launcher ") + c.name);
        TraceLines trace;

        const GameDirectory dir = SettleGameDirectory(Inputs(exe));

        const fs::path fallback = exe.parent_path() / ("GameClient" + std::to_string(channel_));
        EXPECT_EQ(dir.path, fallback);
        EXPECT_TRUE(fs::is_directory(fallback));
        EXPECT_EQ(Recorded(), DirectoryText(fallback));
        // A record of only blanks is traced after trimming, as an empty folder text.
        std::string trimmed = c.record == "   " ? "" : c.record;
        EXPECT_TRUE(trace.Has("目录不存在 " + trimmed));
        EXPECT_TRUE(fs::exists(fallback / PathFromUtf8("传奇世界.exe")));
        // Replacing a record that names a file must not touch that file.
        EXPECT_TRUE(fs::is_regular_file(file));
    }
}

TEST_F(GameDirectoryTest, AnExistingRecordedFolderIsUsedAsWrittenInAnyForm) {
    const fs::path client = Folder("我的 游戏/客户端");
    // PathToUtf8 gives no trailing separator. Outside Windows the path holds no backslashes, so
    // the forward-slash form equals this one.
    std::string without_separator = PathToUtf8(client);
    std::string forward = without_separator;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // The five spellings are: the canonical text, no trailing separator, blanks around it, forward
    // slashes, and forward slashes with a trailing slash. Each must resolve to the same existing
    // folder.
    const std::string records[] = {DirectoryText(client), without_separator, "  " + DirectoryText(client) + "\t",
                                   forward, forward + "/"};
    const fs::path exe = PlaceLauncher("launcher");
    for (const auto& record : records) {
        SCOPED_TRACE(record);
        Record(record);
        TraceLines trace;

        const GameDirectory dir = SettleGameDirectory(Inputs(exe));

        EXPECT_TRUE(fs::equivalent(dir.path, client));
        EXPECT_EQ(DirectoryText(dir.path), DirectoryText(client));
        EXPECT_FALSE(dir.launcher_inside);
        // The record is kept as written; an existing folder is never rewritten in its canonical
        // form.
        EXPECT_EQ(Recorded(), record);
        EXPECT_FALSE(trace.HasPrefix("目录不存在"));
        EXPECT_FALSE(trace.HasPrefix("写入注册表路径"));
        EXPECT_EQ(ReadFile(client / PathFromUtf8("传奇世界.exe")), kLauncher);
    }
    // Because a usable record existed in every round, no fallback folder was ever made beside the
    // launcher.
    EXPECT_FALSE(fs::exists(exe.parent_path() / ("GameClient" + std::to_string(channel_))));
}

// The player's own choice is made, recorded, and found again by a launcher outside any client.
TEST_F(GameDirectoryTest, AChosenFolderIsMadeRecordedAndUsedByTheNextRun) {
    // RecordGameDirectory must create the chosen folder, which does not exist yet, as well as
    // record it.
    const fs::path chosen = root_ / PathFromUtf8("我的 游戏");
    const GameDirectory dir = RecordGameDirectory(channel_, PathFromUtf8(DirectoryText(chosen)));
    EXPECT_EQ(dir.path, chosen);
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(Recorded(), DirectoryText(chosen));

    const fs::path exe = PlaceLauncher("下载");
    EXPECT_EQ(SettleGameDirectory(Inputs(exe)).path, chosen);
    EXPECT_FALSE(fs::exists(exe.parent_path() / ("GameClient" + std::to_string(channel_))));
}

TEST_F(GameDirectoryTest, DirectoryTextEndsInOneSeparator) {
    // DirectoryText must end in exactly one preferred separator. Applying it to its own output
    // must change nothing, and an empty path must give empty text.
    const char sep = static_cast<char>(fs::path::preferred_separator);
    const fs::path dir = Folder("目录");
    const std::string text = DirectoryText(dir);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), sep);
    EXPECT_NE(text[text.size() - 2], sep);
    EXPECT_EQ(DirectoryText(PathFromUtf8(text)), text);
    EXPECT_EQ(DirectoryText(fs::path()), "");
#ifdef _WIN32
    EXPECT_EQ(DirectoryText(PathFromUtf8("C:/游戏/客户端")), "C:\\游戏\\客户端\\");
#endif
}

// ---- Keeping the launcher copy current

TEST_F(GameDirectoryTest, TheCopyIsReplacedOnlyWhenItIsNoCurrentLauncher) {
    // compared is the number the trace line reports for each copy; the cases have 1 for older, 0
    // for same, -1 for newer or another program, and -2 for another part count or no version.
    // replaced does not follow compared alone: the copy described as "game Module" traces 1 yet is
    // kept.
    struct Case {
        const char* name;
        std::string description, version;
        bool replaced;
        int compared;
    };
    const Case cases[] = {
        {"older launcher", "游戏登陆器", "1.0.0.0", true, 1},    {"same version", "游戏登陆器", "1.2.0.0", false, 0},
        {"newer launcher", "游戏登陆器", "1.10.0.0", false, -1}, {"other part count", "游戏登陆器", "1.0", false, -2},
        {"another program", "其他程序", "9.0.0.0", true, -1},    {"no version resource", "", "", true, -2},
        {"client backup", "game Module", "1.0.0.0", false, 1},
    };
    const fs::path exe = PlaceLauncher("launcher");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path client = Folder("client" + std::to_string(n++));
        // Each case records its own client folder, so the old copy there is the one
        // SettleGameDirectory sees.
        Record(DirectoryText(client));
        const fs::path target = client / PathFromUtf8("传奇世界.exe");
        const std::string before = Executable(c.description, c.version, "old copy");
        WriteFile(target, before);
        TraceLines trace;

        SettleGameDirectory(Inputs(exe));

        EXPECT_EQ(ReadFile(target), c.replaced ? kLauncher : before);
        EXPECT_TRUE(trace.Has("登陆器文件信息 " + c.description + " " + c.version + " " + std::to_string(c.compared)));
        // A kept file shows up as one of two trace lines: the no-update line, or the line that
        // refuses to overwrite the game's main program.
        EXPECT_TRUE(trace.Has(c.replaced ? "更新登陆器文件" : "无需更新登陆器文件") ||
                    (!c.replaced && trace.HasPrefix("不覆盖游戏主程序")));
        // Nothing is left behind from the copy.
        std::vector<std::string> left;
        // Anything matching *.orlo-copy left after the run would be a leftover from the copy step.
        ListFiles(left, client / "*.orlo-copy");
        EXPECT_TRUE(left.empty());
    }
}

TEST_F(GameDirectoryTest, TheCopyNeverReplacesAClientExecutable) {
    // client_present marks the cases where the exact-case file exists. The lower-case cases check
    // that no launcher copy is written under the client's name either.
    struct Case {
        const char* app_name;
        bool client_present;
    };
    const Case cases[] = {{"Game", true}, {"game", false}, {"GAME", true}, {"Tavro3D", true}, {"tavro3d", false}};
    const fs::path exe = PlaceLauncher("launcher");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app_name);
        const fs::path client = Folder("client" + std::to_string(n++));
        Record(DirectoryText(client));
        // "Game" and "Tavro3D" in any letter case are treated as the client's own executable name.
        // In each case the shortcut must point back at the running launcher.
        const fs::path target = client / (std::string(c.app_name) + ".exe");
        if (c.client_present) WriteFile(target, "the client itself");
        TraceLines trace;

        const GameDirectory dir = SettleGameDirectory(Inputs(exe, "cq", c.app_name));

        if (c.client_present) {
            EXPECT_EQ(ReadFile(target), "the client itself");
        }
        // Under Wine "game.exe" and "Game.exe" are one file; the launcher must not have made it.
        EXPECT_NE(ReadFile(target), kLauncher);
        EXPECT_TRUE(trace.Has("不覆盖游戏主程序 " + PathToUtf8(target)));
        EXPECT_EQ(ShortcutTarget(dir, exe, c.app_name), exe);
    }
}

TEST_F(GameDirectoryTest, TheLauncherIsNeverCopiedOntoItself) {
    // Recorded at its own folder under its copy name, and without a version resource, so every
    // other test would ask for an update.
    const fs::path exe = Folder("自己") / PathFromUtf8("传奇世界.exe");
    const std::string bytes = Executable("", "", "unversioned launcher");
    WriteFile(exe, bytes);
    Record(DirectoryText(exe.parent_path()));

    const GameDirectory dir = SettleGameDirectory(Inputs(exe));

    EXPECT_TRUE(fs::equivalent(dir.path, exe.parent_path()));
    // The launcher has no version resource and so counts as out of date, yet its bytes stay
    // unchanged.
    EXPECT_EQ(ReadFile(exe), bytes);
    EXPECT_TRUE(fs::equivalent(ShortcutTarget(dir, exe, "传奇世界"), exe));
}

TEST_F(GameDirectoryTest, CopyNamesAreCutToTwentyFourCharacters) {
    // The limit counts characters, not UTF-8 bytes. 21 letters plus ".exe" is 25, cut to "…u.ex".
    // 20 CJK characters plus ".exe" is 24 and kept whole. 25 CJK characters are cut to 24 and lose
    // the extension. An empty name gives ".exe".
    struct Case {
        std::string app_name, copy_name;
    };
    const Case cases[] = {
        {"传奇世界", "传奇世界.exe"},
        {"", ".exe"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst.exe"},
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu.ex"},
        {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五六七八九十.exe"},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四五六七八九十一二三四"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app_name);
        EXPECT_EQ(LauncherCopyName(c.app_name), c.copy_name);
    }
}

TEST_F(GameDirectoryTest, ALongAppNameGetsItsCutCopyAndTheShortcutPointsAtIt) {
    const std::string app_name = "热血传奇怀旧版本一区至二十区合区登陆器";  // 19 characters
    const fs::path exe = PlaceLauncher("launcher");
    const GameDirectory dir = SettleGameDirectory(Inputs(exe, "cq", app_name));
    // The copy path comes from LauncherCopyName, so the test follows whatever name that function
    // gives.
    const fs::path copy = dir.path / PathFromUtf8(LauncherCopyName(app_name));
    EXPECT_EQ(ReadFile(copy), kLauncher);
    EXPECT_EQ(ShortcutTarget(dir, exe, app_name), copy);
}

TEST_F(GameDirectoryTest, NamesFromTheProfileMustStayInTheirFolder) {
    struct Case {
        const char* name;
        bool plain;
    };
    // Names are rejected for: empty or dot names, separators of either kind, a drive prefix,
    // wildcards, a trailing blank or dot, and reserved device names like CON, nul and com1. com0
    // and console are allowed.
    const Case cases[] = {
        {"传奇世界.exe", true}, {"a b.exe", true},    {"", false},          {".", false},
        {"..", false},          {"../x.exe", false},  {"..\\x.exe", false}, {"C:x.exe", false},
        {"a?.exe", false},      {"Game.exe ", false}, {"Game.exe.", false}, {"CON.exe", false},
        {"nul", false},         {"com1.exe", false},  {"com0.exe", true},   {"console.exe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPlainFileName(c.name), c.plain);
    }
    // Such an application name makes no copy and no file outside the client folder.
    const fs::path exe = PlaceLauncher("launcher");
    // An application name that climbs out of the folder gets no copy, and the shortcut falls back
    // to the running launcher.
    const GameDirectory dir = SettleGameDirectory(Inputs(exe, "cq", "../逃出"));
    EXPECT_FALSE(fs::exists(dir.path.parent_path() / PathFromUtf8("逃出.exe")));
    EXPECT_EQ(ShortcutTarget(dir, exe, "../逃出"), exe);
}

// ---- The client's main executable

TEST_F(GameDirectoryTest, AMissingClientExecutableIsRestoredFromItsBackup) {
    struct Case {
        const char* game_type;
        bool client_present;
    };
    // Each game type is run with its main executable missing and present. A present one must never
    // be overwritten by the backup.
    const Case cases[] = {{"cq", false}, {"cq25D", false}, {"cq", true}, {"cq25D", true}};
    const fs::path exe = PlaceLauncher("launcher");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game_type) + (c.client_present ? " present" : " missing"));
        const fs::path client = Folder("client" + std::to_string(n++));
        Record(DirectoryText(client));
        // The backup is picked by its version description and an EXE extension in any case. "aaa
        // other.exe" has another description, and "zzz.dll" has the right description but is not
        // an exe; both must be passed over.
        const std::string backup = Executable("game Module", "3.1.0.0", "backup");
        WriteFile(client / "aaa other.exe", Executable("其他程序", "1.0.0.0", "other"));
        WriteFile(client / "Backup.EXE", backup);
        WriteFile(client / "zzz.dll", Executable("game Module", "3.1.0.0", "not an exe"));
        const fs::path main = client / ClientExecutableName(c.game_type);
        const std::string present = Executable("Orlo client", "4.0.0.0", "newer client");
        if (c.client_present) WriteFile(main, present);
        TraceLines trace;

        SettleGameDirectory(Inputs(exe, c.game_type));

        EXPECT_EQ(ReadFile(main), c.client_present ? present : backup);
        EXPECT_EQ(ReadFile(client / "Backup.EXE"), backup);
        EXPECT_EQ(trace.HasPrefix("备份游戏主程序"), !c.client_present);
        if (!c.client_present) {
            // The trace shows the backup path with ASCII capitals lowered, and two blanks after
            // the message.
            std::string lowered = PathToUtf8(client / "Backup.EXE");
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; });
            EXPECT_TRUE(trace.Has("备份游戏主程序  " + lowered + " 复制到 " + PathToUtf8(main)));
        }
    }
}

TEST_F(GameDirectoryTest, ListFilesMatchesFilesByMaskAndClearsForAMissingFolder) {
    // Five files and a folder whose name looks like an exe. The folder must never be listed.
    const fs::path dir = Folder("列表");
    for (const char* name : {"a.exe", "B.EXE", "c.exe.txt", "d.dll", "启动.exe"})
        WriteFile(dir / PathFromUtf8(name), "");
    fs::create_directories(dir / "folder.exe");
    struct Case {
        const char* mask;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"*.exe", {"B.EXE", "a.exe", "启动.exe"}},
        {"?.exe", {"B.EXE", "a.exe"}},
        {"??.exe", {"启动.exe"}},
        {"*", {"B.EXE", "a.exe", "c.exe.txt", "d.dll", "启动.exe"}},
        {"*.exe*", {"B.EXE", "a.exe", "c.exe.txt", "启动.exe"}},
        {"x*", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // The list starts with a stale entry, so the test checks that ListFiles clears it before
        // filling.
        std::vector<std::string> list{"left over"};
        ListFiles(list, dir / c.mask);
        std::vector<std::string> expected;
        for (const auto& n : c.names) expected.push_back(PathToUtf8(dir / PathFromUtf8(n)));
        std::sort(list.begin(), list.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list, expected);
    }
    std::vector<std::string> list{"left over"};
    // A missing folder leaves the list empty rather than keeping the stale entry.
    ListFiles(list, root_ / "no such folder" / "*.exe");
    EXPECT_TRUE(list.empty());
}

TEST_F(GameDirectoryTest, RegistryReadsTrimBlanksAndTraceWhatTheyRead) {
    // Leading blanks and tabs and trailing blank, CR and LF must all be removed by this wrapper's
    // ReadRegistryValue, and the trace shows the trimmed text.
    Record("  \tC:\\游戏\\客户端\\ \r\n");
    TraceLines trace;
    EXPECT_EQ(ReadRegistryValue(kGameDirectoryKey, ValueName()), "C:\\游戏\\客户端\\");
    EXPECT_TRUE(
        trace.Has("读取注册表路径 " + std::string(kGameDirectoryKey) + " " + ValueName() + " (C:\\游戏\\客户端\\)"));
    // A value that does not exist reads as empty text.
    EXPECT_EQ(ReadRegistryValue(kGameDirectoryKey, ValueName() + "0"), "");
    EXPECT_TRUE(WriteRegistryValue(kGameDirectoryKey, ValueName(), "D:\\x\\"));
    EXPECT_EQ(Recorded(), "D:\\x\\");
}

// ---- The desktop shortcut

class DesktopShortcutTest : public GameDirectoryTest {
  protected:
    // The shortcut name carries a random number, so a real Windows desktop cannot already hold it
    // and parallel runs do not clash.
    void SetUp() override {
        GameDirectoryTest::SetUp();
        name_ = "Orlo 传奇 " + std::to_string(Random());
        link_ = platform::DesktopDirectory() / PathFromUtf8(name_ + ".lnk");
    }
    void TearDown() override {
        std::error_code ec;
        // The link is removed before the base TearDown deletes root_, which outside Windows also
        // holds the desktop.
        fs::remove(link_, ec);
        GameDirectoryTest::TearDown();
    }
    std::string name_;
    fs::path link_;
};

TEST_F(DesktopShortcutTest, IsMadeOnceAndAnExistingOneIsLeftAlone) {
    const fs::path exe = PlaceLauncher("launcher");
    ASSERT_FALSE(fs::exists(link_));
    CreateDesktopShortcut(exe, name_);
    ASSERT_TRUE(fs::exists(link_));
#ifndef _WIN32
    // Outside Windows the link is a headless file whose target, working folder and description can
    // be read back.
    auto link = platform::ReadHeadlessShellLink(link_);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, exe);
    EXPECT_EQ(link->working_dir, exe.parent_path());
    EXPECT_EQ(link->description, name_);
#endif
    const std::string made = ReadFile(link_);

    // A second start, now with the copy elsewhere: the player's shortcut stays as it is.
    const fs::path other = PlaceLauncher("elsewhere");
    // A second call with another target and the same name must leave the link byte for byte as it
    // was.
    CreateDesktopShortcut(other, name_);
    EXPECT_EQ(ReadFile(link_), made);
}

TEST_F(DesktopShortcutTest, ANameThatWouldLeaveTheDesktopMakesNothing) {
    const fs::path exe = PlaceLauncher("launcher");
    // The name tries to climb out of the desktop, so nothing may appear in the desktop's parent
    // folder.
    const std::string name = "../" + name_;
    CreateDesktopShortcut(exe, name);
    EXPECT_FALSE(fs::exists(platform::DesktopDirectory().parent_path() / PathFromUtf8(name_ + ".lnk")));
}

}  // namespace
}  // namespace orlo
