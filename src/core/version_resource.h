// The version resource of a Windows executable, read without Windows: the launcher tells its
// own copies ("游戏登陆器") and the client's backups ("game Module") apart by their description,
// and keeps its copy current by its version. Every offset and length in the file is checked;
// a damaged file reads as one without a version resource.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace orlo {

struct VersionInfo {
    struct StringTable {
        std::string key;  // language and code page as 8 hexadecimal digits, as the file spells them
        std::vector<std::pair<std::string, std::string>> strings;  // name, value (UTF-8)
    };
    std::optional<std::array<std::uint16_t, 4>> fixed_file_version;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;  // language, code page
    std::vector<StringTable> string_tables;
};

// One VS_VERSIONINFO block. Empty when the root block is damaged; damaged children are
// skipped with everything after them in their parent.
std::optional<VersionInfo> ParseVersionInfo(ByteView block);

// What Windows' version query gives for "\StringFileInfo\<first translation>\<name>": the
// table is chosen by the first translation entry, names compare without regard to case.
// Empty when there is no translation, no such table or no such string.
std::string VersionString(const VersionInfo& info, std::string_view name);

// "a.b.c.d" from the fixed file information; empty without it.
std::string FixedFileVersionText(const VersionInfo& info);

// Reads `count` bytes at `pos` of an image, or nothing when they are not all there.
using ImageReader = std::function<std::optional<Bytes>(std::int64_t pos, std::int64_t count)>;

// The raw VS_VERSIONINFO block of a PE32 or PE32+ image: RT_VERSION, its first name, its
// first language. Reads only the headers, the resource directory entries and the block.
std::optional<Bytes> FindVersionBlock(const ImageReader& read);
std::optional<Bytes> FindVersionBlock(ByteView image);

std::optional<VersionInfo> ReadVersionInfo(const std::filesystem::path& path);

// "FileDescription" and "FileVersion" of the file's version resource; empty when the file
// cannot be read, has no version resource or no such string.
std::string GetFileDescription(const std::filesystem::path& path);
std::string GetFileVersion(const std::filesystem::path& path);

// Dotted version texts: -2 when the numbers of parts differ, else 1, 0 or -1 as a is newer,
// equal or older, comparing part by part as integers (a part that is not a number counts as -1).
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace orlo
