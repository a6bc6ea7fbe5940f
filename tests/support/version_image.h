// A small writer of version blocks and PE images, as windres and link.exe lay them out: tests
// that read version resources make their executables with it instead of carrying binaries.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_reader.h"
#include "platform/bytes.h"

namespace orlo::testing {

inline void PutU16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, std::uint32_t v) {
    PutU16(b, std::uint16_t(v));
    PutU16(b, std::uint16_t(v >> 16));
}
inline void SetU16(Bytes& b, std::size_t pos, std::uint16_t v) {
    b[pos] = std::uint8_t(v);
    b[pos + 1] = std::uint8_t(v >> 8);
}
inline void SetU32(Bytes& b, std::size_t pos, std::uint32_t v) { StoreU32(&b[pos], v); }
inline void Pad4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}
inline Bytes Utf16z(std::u16string_view s) {
    Bytes out;
    for (char16_t c : s) PutU16(out, c);
    PutU16(out, 0);
    return out;
}

struct Node {
    std::u16string key;
    Bytes value;
    bool text = false;
    std::vector<Node> children;
    std::optional<std::uint16_t> value_length;  // what the header claims, when not the true one
};

inline Bytes Encode(const Node& n) {
    Bytes b;
    PutU16(b, 0);
    const std::uint16_t true_length = std::uint16_t(n.text ? n.value.size() / 2 : n.value.size());
    PutU16(b, n.value_length.value_or(true_length));
    PutU16(b, n.text ? 1 : 0);
    const Bytes key = Utf16z(n.key);
    b.insert(b.end(), key.begin(), key.end());
    Pad4(b);
    b.insert(b.end(), n.value.begin(), n.value.end());
    for (const auto& c : n.children) {
        Pad4(b);
        const Bytes cb = Encode(c);
        b.insert(b.end(), cb.begin(), cb.end());
    }
    SetU16(b, 0, std::uint16_t(b.size()));
    return b;
}

inline Node Str(std::u16string name, std::u16string value) { return Node{std::move(name), Utf16z(value), true, {}}; }

struct BlockSpec {
    std::array<std::uint16_t, 4> fixed{1, 2, 3, 4};
    bool has_fixed = true;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations{{0x0804, 0x04B0}};
    std::vector<std::pair<std::u16string, std::vector<Node>>> tables{
        {u"080404B0",
         {Str(u"CompanyName", u"Orlo"), Str(u"FileDescription", u"游戏登陆器"), Str(u"FileVersion", u"1.0.0.7")}}};
};

inline Bytes VersionBlock(const BlockSpec& spec) {
    Node root{u"VS_VERSION_INFO", {}, false, {}};
    if (spec.has_fixed) {
        PutU32(root.value, 0xFEEF04BD);
        PutU32(root.value, 0x00010000);
        PutU32(root.value, std::uint32_t(spec.fixed[0]) << 16 | spec.fixed[1]);
        PutU32(root.value, std::uint32_t(spec.fixed[2]) << 16 | spec.fixed[3]);
        PutU32(root.value, std::uint32_t(spec.fixed[0]) << 16 | spec.fixed[1]);
        PutU32(root.value, std::uint32_t(spec.fixed[2]) << 16 | spec.fixed[3]);
        for (int i = 0; i < 7; ++i) PutU32(root.value, 0);
    }
    Node sfi{u"StringFileInfo", {}, true, {}};
    for (const auto& [key, strings] : spec.tables) sfi.children.push_back(Node{key, {}, true, strings});
    root.children.push_back(sfi);
    if (!spec.translations.empty()) {
        Node var{u"Translation", {}, false, {}};
        for (auto [lang, cp] : spec.translations) {
            PutU16(var.value, lang);
            PutU16(var.value, cp);
        }
        root.children.push_back(Node{u"VarFileInfo", {}, true, {var}});
    }
    return Encode(root);
}

// Where the interesting fields of a written image are, for the corruption cases.
struct Image {
    Bytes bytes;
    std::size_t pe = 0, optional = 0, directory = 0, sections = 0, rsrc = 0;
    std::uint32_t rsrc_rva = 0;
    // Inside .rsrc: the entries (offset words) of the three levels, the data entry, the block.
    std::size_t type_entry = 0, name_entry = 0, language_entry = 0, data_entry = 0, block = 0;
};

// Two sections, the resource one second and at a different place in memory than in the file,
// so a reader that confuses RVAs with file positions finds nothing. The block ends the file.
inline Image PeImage(bool pe32_plus, const Bytes& block) {
    Image img;
    Bytes& b = img.bytes;
    b.assign(0x80, 0);
    b[0] = 'M';
    b[1] = 'Z';
    SetU32(b, 0x3C, 0x80);
    img.pe = b.size();
    PutU32(b, 0x00004550);
    const std::uint16_t directory = pe32_plus ? 112 : 96;
    PutU16(b, pe32_plus ? 0x8664 : 0x014C);
    PutU16(b, 2);  // sections
    PutU32(b, 0);
    PutU32(b, 0);
    PutU32(b, 0);
    PutU16(b, std::uint16_t(directory + 16 * 8));
    PutU16(b, 0x0102);
    img.optional = b.size();
    b.resize(b.size() + directory + 16 * 8, 0);
    SetU16(b, img.optional, pe32_plus ? 0x20B : 0x10B);
    SetU32(b, img.optional + directory - 4, 16);
    img.directory = img.optional + directory;
    img.sections = b.size();
    b.resize(b.size() + 2 * 40, 0);
    const std::uint32_t text_pos = 0x200, rsrc_pos = 0x400;
    img.rsrc_rva = 0x3000;
    std::memcpy(&b[img.sections], ".text", 5);
    SetU32(b, img.sections + 8, 0x200);
    SetU32(b, img.sections + 12, 0x1000);
    SetU32(b, img.sections + 16, 0x200);
    SetU32(b, img.sections + 20, text_pos);
    std::memcpy(&b[img.sections + 40], ".rsrc", 5);

    // Root: one named entry and an icon entry before the version entry; then the name and
    // language levels with one entry each; the data entry; the block.
    Bytes r(0x70, 0);
    SetU16(r, 12, 1);
    SetU16(r, 14, 2);
    SetU32(r, 16, 0x80000000u | 0x60);  // a name string (not read)
    SetU32(r, 20, 0x80000000u | 0x30);
    SetU32(r, 24, 3);  // RT_ICON
    SetU32(r, 28, 0x80000000u | 0x30);
    SetU32(r, 32, 16);  // RT_VERSION
    img.type_entry = 36;
    SetU32(r, 36, 0x80000000u | 0x30);
    SetU16(r, 0x30 + 14, 1);
    SetU32(r, 0x30 + 16, 1);
    img.name_entry = 0x30 + 20;
    SetU32(r, img.name_entry, 0x80000000u | 0x48);
    SetU16(r, 0x48 + 14, 1);
    SetU32(r, 0x48 + 16, 0x0804);
    img.language_entry = 0x48 + 20;
    SetU32(r, img.language_entry, 0x50);
    img.data_entry = 0x50;
    const std::uint32_t block_at = 0x70;
    SetU32(r, 0x50, img.rsrc_rva + block_at);
    SetU32(r, 0x54, std::uint32_t(block.size()));
    img.block = block_at;
    r.insert(r.end(), block.begin(), block.end());

    SetU32(b, img.sections + 40 + 8, std::uint32_t(r.size()));
    SetU32(b, img.sections + 40 + 12, img.rsrc_rva);
    SetU32(b, img.sections + 40 + 16, std::uint32_t(r.size()));
    SetU32(b, img.sections + 40 + 20, rsrc_pos);
    SetU32(b, img.directory + 2 * 8, img.rsrc_rva);
    SetU32(b, img.directory + 2 * 8 + 4, std::uint32_t(r.size()));
    b.resize(rsrc_pos, 0);
    img.rsrc = rsrc_pos;
    b.insert(b.end(), r.begin(), r.end());
    return img;
}

}  // namespace orlo::testing
