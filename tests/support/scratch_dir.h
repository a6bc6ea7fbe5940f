// A folder of the test's own in the temporary directory, removed with everything in it when the
// test ends. The label goes into its name (non-ASCII labels test paths beyond the code page).
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace orlo::testing {

class ScratchDir {
  public:
    explicit ScratchDir(std::string_view label) {
        std::random_device rd;
        path_ = platform::TempDirectory() /
                platform::PathFromUtf8(std::string(label) + " " + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace orlo::testing
