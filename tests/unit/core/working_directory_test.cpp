/*
 * Sets the current directory to the temporary directory and calls UseExecutableDirectory. It then
 * checks that the current directory is the executable's folder, compared as the same directory
 * rather than as the same text, and puts back the previous directory.
 */
#include <gtest/gtest.h>

#include "core/relocation.h"
#include "platform/files.h"
#include "platform/system.h"

namespace orlo {
namespace {

TEST(WorkingDirectory, StartedElsewhereTheLauncherWorksFromItsOwnDirectory) {
    const auto before = platform::CurrentDirectory();
    ASSERT_TRUE(platform::SetCurrentDirectory(platform::TempDirectory()));
    UseExecutableDirectory();
    EXPECT_TRUE(std::filesystem::equivalent(platform::CurrentDirectory(), platform::ExecutablePath().parent_path()));
    platform::SetCurrentDirectory(before);
}

}  // namespace
}  // namespace orlo
