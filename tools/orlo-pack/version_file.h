// The version file an operator puts on the download server beside the packages: the version
// the launcher compares, and each package's size and SHA-256 so a copy can be checked.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "codec/result.h"

namespace orlo::pack {

// {"version": V, "files": {NAME: {"size", "sha256"}}} for the regular files in dir whose names
// end in ".zip", by name; the files are read in pieces. V must be dot-separated numbers, as
// the launcher compares them part by part.
Result<std::string> BuildVersionFile(std::string_view version, const std::filesystem::path& dir);

}  // namespace orlo::pack
