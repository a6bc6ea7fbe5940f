// String values in the system registry. Key paths are backslash-separated below the root; a
// leading backslash is allowed ("\SOFTWARE\Vendor\Key").
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlo::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

// The string value as UTF-8; none when the key or the value is missing, or is not a string.
std::optional<std::string> ReadRegistryValue(RegistryRoot root, std::string_view key, std::string_view name);

// Writes a string value, creating the key and its missing parents. False when the key cannot be
// opened for writing (HKEY_LOCAL_MACHINE without administrator rights).
bool WriteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name, std::string_view text);

#ifndef _WIN32
// Headless: the registry is a folder of small JSON files, $ORLO_REGISTRY_DIR when that is set,
// else ~/.orlo-registry. Key and value names compare without regard to ASCII case, as on Windows.
std::filesystem::path HeadlessRegistryDirectory();
#endif

}  // namespace orlo::platform
