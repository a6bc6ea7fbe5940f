// The first-aid kit: an outside repair tool ("SuperKillller.exe") fetched as a ZIP archive per
// Windows width, kept beside the launcher, possibly travelling inside the launcher file too.
#pragma once
#include <filesystem>
#include <string>

#include "update/update_context.h"

namespace orlo {

struct KitNames {
    std::string version_file;  // "mod_360version_64.txt"
    std::string archive;       // "360compkill_64.zip"
    std::string directory;     // "360compkill_64"
};
KitNames KitNamesFor(bool is_64bit);

// Writes the embedded kit archive of that width beside the launcher. False when the launcher
// carries none, or when the lengths its trailer gives do not fit the file.
bool Put360File(const std::filesystem::path& launcher_exe, bool is_64bit);

// Starts the first "SuperKillller.exe" found in the kit folder (depth first), with its
// switches; a failed start is reported. False when none was found.
bool FindAndStart360(const std::filesystem::path& kit_directory, const UpdateServices& services);

}  // namespace orlo
