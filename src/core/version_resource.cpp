/*
 * Reads a Windows version resource from a PE image through an ImageReader callback, so the same
 * walk serves a file on disk and bytes in memory. FindVersionBlock goes from the DOS and PE
 * headers to the section table, maps RVAs to file offsets, and descends the resource directory
 * (type, then name, then language) to the raw block. ParseVersionInfo walks that block's tree of
 * length-prefixed children into a VersionInfo, which VersionString and FixedFileVersionText then
 * query. CompareVersions orders dotted version texts such as those from GetFileVersion.
 */
#include "core/version_resource.h"

#include <algorithm>
#include <cstdio>

#include "codec/utf8.h"
#include "core/file_reader.h"

namespace orlo {
namespace {

// Little-endian: the bytes 0x34 0x12 give 0x1234.
std::uint16_t LoadU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded; any other byte must match exactly, so "translation" equals
    // "Translation".
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// UTF-16LE text from `pos` up to its terminating zero or `end`; `pos` ends after the zero.
std::string ReadUtf16z(ByteView b, std::size_t& pos, std::size_t end) {
    // The scan moves in whole UTF-16 units and stops at a zero unit or when fewer than two bytes
    // remain before `end`, so a lone trailing byte is left out of the text.
    const std::size_t start = pos;
    while (pos + 2 <= end && (b[pos] | b[pos + 1]) != 0) pos += 2;
    std::string text = utf8::FromUtf16(AsString(b.subspan(start, pos - start)), false);
    // Clamped so that a text cut off by the block's end leaves `pos` at `end` rather than past it.
    pos = std::min(pos + 2, end);
    return text;
}

// Rounds up to a multiple of 4: 5 and 8 both give 8.
std::size_t Align4(std::size_t pos) { return (pos + 3) & ~std::size_t(3); }

// One block of the version tree: wLength, wValueLength, wType, key, value, children, each part
// starting on a 32-bit boundary counted from the start of the resource.
struct Block {
    std::string key;
    std::size_t value = 0;  // position of the value
    std::size_t value_length = 0;
    std::size_t children = 0;  // position of the first child
    std::size_t end = 0;
};

// Every position is clamped to the block's end, so a wValueLength that claims too much cannot push
// the value or the children outside the block. Example: a key of 16 UTF-16 units with its zero
// ends at 38, the value starts at Align4(38) = 40, and a 52-byte binary value puts the children at
// 92.
std::optional<Block> ReadBlock(ByteView b, std::size_t pos, std::size_t limit) {
    if (pos + 6 > limit) return std::nullopt;
    const std::size_t length = LoadU16(&b[pos]);
    // A length of at least 6 also makes each child end past its start, which keeps ForEachChild
    // moving forward.
    if (length < 6 || length > limit - pos) return std::nullopt;
    Block block;
    block.end = pos + length;
    const std::size_t raw_value_length = LoadU16(&b[pos + 2]);
    // wType 1 marks a text value; anything else is taken as binary.
    const bool text = LoadU16(&b[pos + 4]) == 1;
    std::size_t at = pos + 6;
    block.key = ReadUtf16z(b, at, block.end);
    block.value = std::min(Align4(at), block.end);
    // Text values count their length in UTF-16 units, binary ones in bytes.
    block.value_length = std::min(text ? raw_value_length * 2 : raw_value_length, block.end - block.value);
    // With no value, children start right after the aligned key.
    block.children = std::min(Align4(block.value + block.value_length), block.end);
    return block;
}

template <typename Visit>
void ForEachChild(ByteView b, const Block& parent, Visit visit) {
    // The walk stops at the parent's end or at the first child whose header does not fit in the
    // remaining bytes.
    std::size_t pos = parent.children;
    while (pos < parent.end) {
        auto child = ReadBlock(b, pos, parent.end);
        if (!child) return;
        visit(*child);
        // The next sibling starts on the 32-bit boundary after this child.
        pos = Align4(child->end);
    }
}

void ReadStringFileInfo(ByteView b, const Block& sfi, VersionInfo& info) {
    ForEachChild(b, sfi, [&](const Block& table) {
        // The table's key is its language and code page as the file spells them, such as
        // "040904B0".
        VersionInfo::StringTable out{table.key, {}};
        ForEachChild(b, table, [&](const Block& s) {
            // Writers disagree on whether the length counts bytes or units: the text ends at its
            // zero or its block, whichever comes first.
            // A length of zero is a string without a value.
            std::size_t at = s.value;
            out.strings.emplace_back(s.key, s.value_length ? ReadUtf16z(b, at, s.end) : std::string());
        });
        info.string_tables.push_back(std::move(out));
    });
}

// A Translation value is a run of 4-byte pairs (language, code page). A value of 8 bytes gives two
// pairs, and any trailing bytes short of a full pair are ignored.
void ReadVarFileInfo(ByteView b, const Block& vfi, VersionInfo& info) {
    ForEachChild(b, vfi, [&](const Block& var) {
        // Any Var other than Translation is skipped.
        if (!EqualsNoCase(var.key, "Translation")) return;
        for (std::size_t p = var.value; p + 4 <= var.value + var.value_length; p += 4) {
            info.translations.emplace_back(LoadU16(&b[p]), LoadU16(&b[p + 2]));
        }
    });
}

// The PE reading: DOS header, PE signature, optional header's data directory, sections.
constexpr std::int64_t kLfanewPos = 0x3C;
// The COFF file header and one section header, in bytes.
constexpr std::int64_t kFileHeaderSize = 20;
constexpr std::int64_t kSectionHeaderSize = 40;
// Data directory index of the resource table, and the numeric type id of version resources.
constexpr std::uint32_t kResourceIndex = 2;
constexpr std::uint32_t kRtVersion = 16;
// In a resource directory entry, this bit marks an offset to a subdirectory rather than to a data
// entry.
constexpr std::uint32_t kHighBit = 0x80000000u;

struct Section {
    // Taken from section header offsets 12, 8, 16 and 20.
    std::uint32_t rva = 0, virtual_size = 0, raw_size = 0, raw_pos = 0;
};

// The first section that starts at or below the RVA and holds all `count` bytes in its raw data
// gives the offset. Example: a section at RVA 0x3000 with raw data at 0x1600 maps RVA 0x3010 to
// 0x1610.
std::optional<std::int64_t> FileOffset(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t count) {
    for (const auto& s : sections) {
        if (rva < s.rva) continue;
        const std::uint64_t into = rva - s.rva;
        // Bytes past the raw data exist only in memory; a resource there is not in the file.
        if (into + count <= s.raw_size) return std::int64_t(s.raw_pos) + std::int64_t(into);
    }
    return std::nullopt;
}

std::optional<Bytes> ReadRva(const ImageReader& read,
                             const std::vector<Section>& sections,
                             std::uint32_t rva,
                             std::uint32_t count) {
    auto pos = FileOffset(sections, rva, count);
    if (!pos) return std::nullopt;
    return read(*pos, count);
}

}  // namespace

// Only the root key is compared case-sensitively; the child keys below are matched without regard
// to case.
std::optional<VersionInfo> ParseVersionInfo(ByteView block) {
    auto root = ReadBlock(block, 0, block.size());
    if (!root || root->key != "VS_VERSION_INFO") return std::nullopt;
    VersionInfo info;
    constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
    // The value is the 52-byte fixed file information. The file version's high and low dwords sit
    // at offsets 8 and 12: ms 0x00020001 and ls 0x00030004 give {2, 1, 3, 4}.
    if (root->value_length >= 52 && LoadU32(&block[root->value]) == kFixedSignature) {
        const std::uint32_t ms = LoadU32(&block[root->value + 8]);
        const std::uint32_t ls = LoadU32(&block[root->value + 12]);
        info.fixed_file_version = {std::uint16_t(ms >> 16), std::uint16_t(ms), std::uint16_t(ls >> 16),
                                   std::uint16_t(ls)};
    }
    // Each StringFileInfo or VarFileInfo child found adds to `info`, so repeated blocks
    // accumulate.
    ForEachChild(block, *root, [&](const Block& child) {
        if (EqualsNoCase(child.key, "StringFileInfo")) ReadStringFileInfo(block, child, info);
        if (EqualsNoCase(child.key, "VarFileInfo")) ReadVarFileInfo(block, child, info);
    });
    return info;
}

std::string VersionString(const VersionInfo& info, std::string_view name) {
    if (info.translations.empty()) return {};
    // Eight hexadecimal digits plus the terminating zero: language 0x0804 and code page 0x04B0
    // give "080404B0".
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", unsigned(info.translations.front().first),
                  unsigned(info.translations.front().second));
    for (const auto& table : info.string_tables) {
        // The first table whose key matches settles the answer, even if a later table has the same
        // key.
        if (!EqualsNoCase(table.key, key)) continue;
        for (const auto& [n, value] : table.strings) {
            if (EqualsNoCase(n, name)) return value;
        }
        return {};
    }
    return {};
}

std::string FixedFileVersionText(const VersionInfo& info) {
    if (!info.fixed_file_version) return {};
    const auto& v = *info.fixed_file_version;
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

std::optional<Bytes> FindVersionBlock(const ImageReader& read) {
    auto dos = read(0, kLfanewPos + 4);
    // The DOS header's e_lfanew field at 0x3C holds the offset of the PE signature.
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::nullopt;
    const std::int64_t pe = LoadU32(dos->data() + kLfanewPos);
    // The signature, the COFF file header and the optional header's 2-byte magic, which sits at
    // offset 24 of this read.
    auto head = read(pe, 4 + kFileHeaderSize + 2);
    if (!head || LoadU32(head->data()) != 0x00004550) return std::nullopt;  // "PE\0\0"
    // NumberOfSections and SizeOfOptionalHeader, at COFF offsets 2 and 16, plus 4 for the
    // signature.
    const std::uint16_t section_count = LoadU16(head->data() + 6);
    const std::uint16_t optional_size = LoadU16(head->data() + 20);
    const std::uint16_t magic = LoadU16(head->data() + 24);
    std::int64_t directory = 0;  // offset of the data directory inside the optional header
    // The data directory starts at 96 in a PE32 optional header and at 112 in a PE32+ one.
    if (magic == 0x10B) {
        directory = 96;
    } else if (magic == 0x20B) {
        directory = 112;
    } else {
        return std::nullopt;
    }
    const std::int64_t optional_pos = pe + 4 + kFileHeaderSize;
    // The optional header must reach the end of the resource entry, which takes three 8-byte
    // entries past the start of the directory.
    if (optional_size < directory + (kResourceIndex + 1) * 8) return std::nullopt;
    auto opt = read(optional_pos, optional_size);
    if (!opt) return std::nullopt;
    // The dword just before the directory counts its entries, and index 2 must be among them.
    if (LoadU32(opt->data() + directory - 4) <= kResourceIndex) return std::nullopt;  // NumberOfRvaAndSizes
    const std::uint32_t resource_rva = LoadU32(opt->data() + directory + kResourceIndex * 8);
    if (resource_rva == 0) return std::nullopt;

    // The section table follows the optional header directly.
    auto table = read(optional_pos + optional_size, std::int64_t(section_count) * kSectionHeaderSize);
    if (!table) return std::nullopt;
    std::vector<Section> sections(section_count);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::uint8_t* s = table->data() + i * kSectionHeaderSize;
        sections[i] = {LoadU32(s + 12), LoadU32(s + 8), LoadU32(s + 16), LoadU32(s + 20)};
    }

    // A resource directory: 16-byte header with the named and numbered entry counts, then the
    // entries (name or id, then the offset of a subdirectory (high bit) or a data entry).
    // Offsets count from the start of the resource directory. Named entries come first.
    auto entry = [&](std::uint32_t dir_offset, std::optional<std::uint32_t> id) -> std::optional<std::uint32_t> {
        // `dir_offset` counts from the resource directory. With an id, only the numbered entries
        // are searched. Without one, the first entry is returned whether it is named or numbered.
        const std::uint32_t dir_rva = resource_rva + dir_offset;
        if (dir_rva < resource_rva) return std::nullopt;  // wrapped
        auto header = ReadRva(read, sections, dir_rva, 16);
        if (!header) return std::nullopt;
        const std::uint32_t named = LoadU16(header->data() + 12);
        const std::uint32_t total = named + LoadU16(header->data() + 14);
        if (total == 0) return std::nullopt;
        if (!id) {
            auto first = ReadRva(read, sections, dir_rva + 16, 8);
            if (!first) return std::nullopt;
            return LoadU32(first->data() + 4);
        }
        auto entries = ReadRva(read, sections, dir_rva + 16, total * 8);
        if (!entries) return std::nullopt;
        // Starting at `named` skips the named entries, whose first dword is a name offset rather
        // than an id.
        for (std::uint32_t i = named; i < total; ++i) {
            if (LoadU32(entries->data() + i * 8) == *id) return LoadU32(entries->data() + i * 8 + 4);
        }
        return std::nullopt;
    };
    // Type and name must lead to subdirectories; the language must lead to a data entry, so its
    // high bit must be clear.
    auto type = entry(0, kRtVersion);
    if (!type || !(*type & kHighBit)) return std::nullopt;
    auto name = entry(*type & ~kHighBit, std::nullopt);
    if (!name || !(*name & kHighBit)) return std::nullopt;
    auto language = entry(*name & ~kHighBit, std::nullopt);
    if (!language || (*language & kHighBit)) return std::nullopt;

    // The data entry: RVA and size of the block (the RVA counts from the image, not the directory).
    auto data = ReadRva(read, sections, resource_rva + *language, 8);
    if (!data) return std::nullopt;
    // Unlike the directory offsets, this RVA counts from the image base.
    const std::uint32_t block_rva = LoadU32(data->data());
    const std::uint32_t block_size = LoadU32(data->data() + 4);
    // The block's own 16-bit length says how much to read, whatever size the entry claims.
    auto length = ReadRva(read, sections, block_rva, 2);
    if (!length) return std::nullopt;
    const std::uint32_t block_length = LoadU16(length->data());
    // Example: an entry size of 0x3A0 and a wLength of 0x39C read 0x39C bytes; a wLength above the
    // entry's size gives nothing.
    if (block_length > block_size) return std::nullopt;
    return ReadRva(read, sections, block_rva, block_length);
}

std::optional<Bytes> FindVersionBlock(ByteView image) {
    return FindVersionBlock([image](std::int64_t pos, std::int64_t count) -> std::optional<Bytes> {
        const auto size = static_cast<std::int64_t>(image.size());
        // Testing `count > size - pos` after `pos > size` keeps the check from overflowing `pos +
        // count`.
        if (pos < 0 || count < 0 || pos > size || count > size - pos) return std::nullopt;
        return Bytes(image.begin() + pos, image.begin() + pos + count);
    });
}

std::optional<VersionInfo> ReadVersionInfo(const std::filesystem::path& path) {
    FileReader file(path);
    if (!file.is_open()) return std::nullopt;
    // Each region is read from the file on demand instead of loading the whole image.
    auto block = FindVersionBlock([&file](std::int64_t pos, std::int64_t count) { return file.ReadAt(pos, count); });
    if (!block) return std::nullopt;
    return ParseVersionInfo(*block);
}

std::string GetFileDescription(const std::filesystem::path& path) {
    auto info = ReadVersionInfo(path);
    // Each call opens and parses the file again.
    return info ? VersionString(*info, "FileDescription") : std::string();
}

std::string GetFileVersion(const std::filesystem::path& path) {
    auto info = ReadVersionInfo(path);
    return info ? VersionString(*info, "FileVersion") : std::string();
}

namespace {

// What Delphi's StrToIntDef(part, -1) gives: a signed decimal 32-bit integer, else -1.
std::int64_t PartValue(std::string_view part) {
    // Accepts an optional sign and then at least one digit; "", "+" and "1a" give -1, so a part
    // "-1" compares equal to one that is not a number.
    std::size_t i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    if (i == part.size()) return -1;
    std::int64_t value = 0;
    for (; i < part.size(); ++i) {
        if (part[i] < '0' || part[i] > '9') return -1;
        value = value * 10 + (part[i] - '0');
        // Stopping once the value passes 2^31 keeps it small, and the bound still admits
        // "-2147483648".
        if (value > 0x80000000LL) return -1;
    }
    if (negative) value = -value;
    // "2147483648" without a sign is out of range and gives -1.
    if (value > 0x7FFFFFFFLL) return -1;
    return value;
}

// Empty parts are kept: "1.2." gives "1", "2" and "", and an empty text gives one empty part.
std::vector<std::string_view> SplitDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
    const auto pa = SplitDots(a);
    const auto pb = SplitDots(b);
    if (pa.size() != pb.size()) return -2;
    for (std::size_t i = 0; i < pa.size(); ++i) {
        const auto x = PartValue(pa[i]);
        const auto y = PartValue(pb[i]);
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

}  // namespace orlo
