// The test binary starts a copy of itself, which runs only StartProcessChild and reports what
// it was given.
#include "platform/files.h"
#include "support/scratch_dir.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace orlo::platform {
namespace {

constexpr char kReportVariable[] = "ORLO_START_PROCESS_REPORT";

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// What follows the program's own name on the command line, as the system hands it over.
std::string RawArgument() {
#ifdef _WIN32
    std::wstring line = GetCommandLineW();
    // The parent quoted the program path; everything after the closing quote and one blank.
    auto end = line.find(L'"', 1);
    std::wstring rest = end == std::wstring::npos ? L"" : line.substr(std::min(end + 2, line.size()));
    int n = WideCharToMultiByte(CP_UTF8, 0, rest.data(), static_cast<int>(rest.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, rest.data(), static_cast<int>(rest.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
#else
    auto argv = ::testing::internal::GetArgvs();
    return argv.size() == 2 ? argv[1] : "(" + std::to_string(argv.size()) + " arguments)";
#endif
}

std::string StartupValues() {
#ifdef _WIN32
    STARTUPINFOW si = {};
    GetStartupInfoW(&si);
    return std::to_string(si.wShowWindow) + " " + std::to_string(si.dwFlags) + " " + std::to_string(si.dwFillAttribute);
#else
    return "";
#endif
}

TEST(StartProcessChild, ReportsItsArgumentAndDirectory) {
    const char* report = std::getenv(kReportVariable);
    if (!report || !*report) GTEST_SKIP() << "runs only as the process that StartProcess starts";
    std::ofstream out(PathFromUtf8(report), std::ios::binary);
    out << RawArgument() << '\n' << PathToUtf8(CurrentDirectory()) << '\n' << StartupValues() << '\n';
}

std::optional<std::uint32_t> WaitForExit(std::uint64_t process) {
    for (int i = 0; i < 2400; ++i) {
        auto code = ProcessExitCode(process);
        if (code != 259u) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::nullopt;
}

TEST(StartProcess, PassesTheArgumentWholeInTheWorkingDirectory) {
    testing::ScratchDir dir{"orlo start (游戏)"};
    // A program whose path has a blank, beside a file named like the path up to that blank, so
    // a command line read word by word would pick the wrong one.
    const auto client_dir = dir.path() / PathFromUtf8("Game Client 客户端");
    std::filesystem::create_directories(client_dir);
#ifdef _WIN32
    const auto program = client_dir / "orlo child.exe";
    std::ofstream(client_dir / "orlo.exe") << "not a program";
#else
    const auto program = client_dir / "orlo child";
    std::ofstream(client_dir / "orlo") << "not a program";
#endif
    std::filesystem::copy_file(ExecutablePath(), program);
    const auto report = dir.path() / "report.txt";

    const std::string argument = "say \"hi\"  there 传奇 \\\" ==";
    SetEnvironment(kReportVariable, PathToUtf8(report).c_str());
    SetEnvironment("GTEST_FILTER", "StartProcessChild.*");
    auto started = StartProcess(program, argument, client_dir);
    SetEnvironment(kReportVariable, nullptr);
    SetEnvironment("GTEST_FILTER", nullptr);
    ASSERT_TRUE(started.ok) << started.error;

    EXPECT_EQ(WaitForExit(started.process), 0u);
    CloseProcessHandle(started.process);
    auto text = ReadWholeFile(report, 1 << 16);
    ASSERT_TRUE(text);
    auto first = text->find('\n');
    auto second = text->find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << *text;
    EXPECT_EQ(text->substr(0, first), argument);
    const auto child_dir = PathFromUtf8(text->substr(first + 1, second - first - 1));
    EXPECT_TRUE(std::filesystem::equivalent(child_dir, client_dir)) << PathToUtf8(child_dir);
#ifdef _WIN32
    // Show state 5, only the fill attribute in use, fill 0x18.
    EXPECT_EQ(text->substr(second + 1), "5 16 24\n");
#endif
}

TEST(StartProcess, ReportsTheSystemErrorWhenNothingStarts) {
    testing::ScratchDir dir{"orlo start (游戏)"};
    auto missing_program = StartProcess(dir.path() / "missing.exe", "x", dir.path());
    EXPECT_FALSE(missing_program.ok);
    EXPECT_EQ(missing_program.error, 2u);  // file not found, on both systems

    // Should it start after all, the copy runs only the child's test, which does nothing here.
    SetEnvironment("GTEST_FILTER", "StartProcessChild.*");
    auto missing_dir = StartProcess(ExecutablePath(), "x", dir.path() / "missing");
    SetEnvironment("GTEST_FILTER", nullptr);
    EXPECT_FALSE(missing_dir.ok);
    EXPECT_NE(missing_dir.error, 0u);
}

}  // namespace
}  // namespace orlo::platform
