/*
 * Exercises the system helpers: local time text, named mutexes, the system drive, temporary files,
 * starting a program hidden at idle priority, executable resources, the current directory and, on
 * headless builds, recorded message boxes. Most tests split on _WIN32, so one expectation has a
 * Windows form and a headless form. UniqueSuffix keeps mutex names from clashing with other runs.
 * WaitForFile waits for a file that a started program writes, since starting does not wait for
 * that program.
 */
#include "platform/files.h"
#include "support/scratch_dir.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>

namespace orlo::platform {
namespace {

// Two random_device draws written as decimal digits, so a mutex left by another run cannot make a
// name exist before this test creates it.
std::string UniqueSuffix() {
    std::random_device rd;
    return std::to_string(rd()) + std::to_string(rd());
}

// A scratch directory whose name needs quoting and is not ASCII.
bool WaitForFile(const std::filesystem::path& file) {
    // 400 tries 25 ms apart give roughly a ten-second limit.
    for (int i = 0; i < 400; ++i) {
        // A non-zero size is required, not just existence: the started program may have created
        // the file before writing to it.
        if (std::filesystem::exists(file) && std::filesystem::file_size(file) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST(LocalDateTime, HasTheFixedLayout) {
    // A four-digit year, then two-digit month and day joined by dashes, one blank, and two-digit
    // hour, minute and second joined by colons.
    EXPECT_TRUE(std::regex_match(LocalDateTimeText(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << LocalDateTimeText();
}

// Each pair differs in a character that a careless mapping of mutex names to file names would
// merge, so the second name must stay free when the first is created.
struct MutexNames {
    const char* name;
    const char* neighbour;
};

class NamedMutex : public ::testing::TestWithParam<MutexNames> {};

// Both names are checked absent first, so a later true can only come from this test's own
// CreateNamedMutex.
TEST_P(NamedMutex, ExistsOnceCreatedAndOnlyUnderItsName) {
    const std::string suffix = UniqueSuffix();
    const std::string name = std::string("_Orlo_LOGIN_") + GetParam().name + suffix;
    const std::string neighbour = std::string("_Orlo_LOGIN_") + GetParam().neighbour + suffix;
    EXPECT_FALSE(NamedMutexExists(name));
    EXPECT_FALSE(NamedMutexExists(neighbour));
    CreateNamedMutex(name);
    EXPECT_TRUE(NamedMutexExists(name));
    EXPECT_FALSE(NamedMutexExists(neighbour));
    CreateNamedMutex(name);  // a second creation opens the same mutex
    EXPECT_TRUE(NamedMutexExists(name));
    CreateNamedMutex(neighbour);
    EXPECT_TRUE(NamedMutexExists(neighbour));
}

// The pairs differ in letter case, a blank against an underscore, a blank against its percent
// form, one CJK character, and slash and dot against underscores.
INSTANTIATE_TEST_SUITE_P(Names,
                         NamedMutex,
                         ::testing::Values(MutexNames{"Demo", "demo"},
                                           MutexNames{"a b", "a_b"},
                                           MutexNames{"a b", "a%20b"},
                                           MutexNames{"传奇登陆器", "传奇登录器"},
                                           MutexNames{"a/b.c", "a_b_c"}));

TEST(Drives, SystemDriveIsALetterAndAColonWhereThereAreDrives) {
    const std::string drive = SystemDrive();
#ifdef _WIN32
    // On Windows the drive is a letter and a colon, and IsFixedDrive accepts it with either
    // separator after it.
    ASSERT_TRUE(std::regex_match(drive, std::regex("[A-Za-z]:"))) << drive;
    EXPECT_TRUE(IsFixedDrive(drive + "/"));
    EXPECT_TRUE(IsFixedDrive(drive + "\\"));
#else
    // Headless builds have no drives: an empty name, and no path counts as a fixed drive.
    EXPECT_EQ(drive, "");
    EXPECT_FALSE(IsFixedDrive("C:/"));
#endif
}

TEST(NewTempFile, MakesDistinctEmptyFilesInTheTempDirectoryWithThePrefix) {
    for (const char* prefix : {"tmp", "orl"}) {
        SCOPED_TRACE(prefix);
        auto first = NewTempFile(prefix);
        auto second = NewTempFile(prefix);
        ASSERT_TRUE(first && second);
        EXPECT_NE(*first, *second);
        for (const auto& file : {*first, *second}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(file));
            EXPECT_EQ(std::filesystem::file_size(file), 0u);
            // rfind with position 0 matches only at the start, so a result of 0 means the file
            // name begins with the prefix.
            EXPECT_EQ(PathToUtf8(file.filename()).rfind(prefix, 0), 0u) << PathToUtf8(file);
            // equivalent needs the file to exist, which is why the check comes before the removal
            // below.
            EXPECT_TRUE(std::filesystem::equivalent(file.parent_path(), TempDirectory()));
            std::filesystem::remove(file);
        }
    }
}

TEST(StartHiddenIdle, RunsTheProgramInTheWorkingDirectory) {
    testing::ScratchDir dir{"orlo test (平台)"};
#ifdef _WIN32
    // Started through the command interpreter; the folder's blanks and parentheses test the quoting.
    auto program = dir.path() / "restart.bat";
    // started.txt is written relative to the current directory, so it appears in the scratch
    // folder only if the program ran with that folder as its working directory.
    std::ofstream(program) << "@echo started> started.txt\r\n";
#else
    auto program = dir.path() / "restart.sh";
    // nice with no arguments prints the process's niceness; the check below expects 19, the value
    // StartHiddenIdle must have given the script.
    std::ofstream(program) << "#!/bin/sh\nnice > niceness.txt\necho started > started.txt\n";
    // owner_all gives the owner read, write and execute, so the script can be started directly.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
#endif
    ASSERT_TRUE(StartHiddenIdle(program, dir.path()));
    // StartHiddenIdle returns without waiting for the program, so the test polls for the file it
    // writes.
    ASSERT_TRUE(WaitForFile(dir.path() / "started.txt"));
#ifndef _WIN32
    EXPECT_EQ(ReadWholeFile(dir.path() / "niceness.txt", 100), "19\n");
#endif
}

TEST(StartHiddenIdle, FailsForAMissingProgram) {
    testing::ScratchDir dir{"orlo test (平台)"};
    EXPECT_FALSE(StartHiddenIdle(dir.path() / "missing.exe", dir.path()));
}

#ifndef _WIN32
// The file is executable, yet a batch file, even with an upper-case extension, must be refused on
// a headless build.
TEST(StartHiddenIdle, RefusesABatchFileWithoutACommandInterpreter) {
    testing::ScratchDir dir{"orlo test (平台)"};
    auto program = dir.path() / "restart.BAT";
    std::ofstream(program) << "@echo off\r\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    EXPECT_FALSE(StartHiddenIdle(program, dir.path()));
}
#endif

TEST(ExecutableResource, UnknownNameGivesNothing) { EXPECT_FALSE(ExecutableResource("ORLO_NO_SUCH_RESOURCE")); }

#ifdef _WIN32
TEST(ExecutableResource, ReturnsTheRawDataBytes) {
    // Linked into this test program from test_resource.bin.
    auto bytes = ExecutableResource("ORLOTEST");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(AsString(*bytes), "orlo resource\n");
}
#else
// Headless builds must carry a non-empty resource under the name UNRAR.
TEST(ExecutableResource, HeadlessBuildCarriesAStandInForTheRarLibrary) {
    auto bytes = ExecutableResource("UNRAR");
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->empty());
}
#endif

// A failed change must leave the directory where it was. The last step restores the original, so
// later tests see the directory they started with.
TEST(CurrentDirectory, ChangesOnlyToAnExistingDirectory) {
    testing::ScratchDir dir{"orlo test (平台)"};
    const auto original = CurrentDirectory();
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(SetCurrentDirectory(dir.path()));
    EXPECT_TRUE(std::filesystem::equivalent(CurrentDirectory(), dir.path()));
    EXPECT_FALSE(SetCurrentDirectory(dir.path() / "missing"));
    EXPECT_TRUE(std::filesystem::equivalent(CurrentDirectory(), dir.path()));
    ASSERT_TRUE(SetCurrentDirectory(original));
}

#ifndef _WIN32
// The Windows box waits for a click, so only the headless form is shown here.
TEST(MessageBox, EveryBoxIsRecordedInOrder) {
    // The record grows over the whole process, so only the entries after the size taken here
    // belong to this test.
    const auto before = RecordedMessageBoxes().size();
    ShowMessageBox("启动登陆器失败", "提示", MessageIcon::Error);
    ShowMessageBox("second", "caption", MessageIcon::Information);
    auto boxes = RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), before + 2);
    EXPECT_EQ(boxes[before].text, "启动登陆器失败");
    EXPECT_EQ(boxes[before].caption, "提示");
    EXPECT_EQ(boxes[before].icon, MessageIcon::Error);
    EXPECT_EQ(boxes[before + 1].text, "second");
    EXPECT_EQ(boxes[before + 1].icon, MessageIcon::Information);
}
#endif

}  // namespace
}  // namespace orlo::platform
