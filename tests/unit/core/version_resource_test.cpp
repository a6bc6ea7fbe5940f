#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "core/file_reader.h"
#include "core/version_resource.h"
#include "platform/files.h"

namespace orlo {
namespace {

// ---- A small writer of version blocks and PE images, as windres and link.exe lay them out.

void PutU16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void PutU32(Bytes& b, std::uint32_t v) {
    PutU16(b, std::uint16_t(v));
    PutU16(b, std::uint16_t(v >> 16));
}
void SetU16(Bytes& b, std::size_t pos, std::uint16_t v) {
    b[pos] = std::uint8_t(v);
    b[pos + 1] = std::uint8_t(v >> 8);
}
void SetU32(Bytes& b, std::size_t pos, std::uint32_t v) { StoreU32(&b[pos], v); }
void Pad4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}
Bytes Utf16z(std::u16string_view s) {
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

Bytes Encode(const Node& n) {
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

Node Str(std::u16string name, std::u16string value) { return Node{std::move(name), Utf16z(value), true, {}}; }

struct BlockSpec {
    std::array<std::uint16_t, 4> fixed{1, 2, 3, 4};
    bool has_fixed = true;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations{{0x0804, 0x04B0}};
    std::vector<std::pair<std::u16string, std::vector<Node>>> tables{
        {u"080404B0",
         {Str(u"CompanyName", u"Orlo"), Str(u"FileDescription", u"游戏登陆器"), Str(u"FileVersion", u"1.0.0.7")}}};
};

Bytes VersionBlock(const BlockSpec& spec) {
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
Image PeImage(bool pe32_plus, const Bytes& block) {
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

struct Read {
    std::string description, version, fixed;
};

Read ReadImage(ByteView image) {
    auto block = FindVersionBlock(image);
    if (!block) return {};
    auto info = ParseVersionInfo(*block);
    if (!info) return {};
    return {VersionString(*info, "FileDescription"), VersionString(*info, "FileVersion"), FixedFileVersionText(*info)};
}

class TempFile {
  public:
    explicit TempFile(ByteView bytes)
        : path_(platform::TempDirectory() / ("orlo-version-" + std::to_string(std::random_device{}()) + ".exe")) {
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// ---- Reading images

TEST(VersionResource, BothImageKindsGiveTheDescriptionAndVersionsFromAFile) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        const Image img = PeImage(plus, VersionBlock({}));
        const Read r = ReadImage(img.bytes);
        EXPECT_EQ(r.description, "游戏登陆器");
        EXPECT_EQ(r.version, "1.0.0.7");
        EXPECT_EQ(r.fixed, "1.2.3.4");

        TempFile file(img.bytes);
        EXPECT_EQ(GetFileDescription(file.path()), "游戏登陆器");
        EXPECT_EQ(GetFileVersion(file.path()), "1.0.0.7");
    }
}

TEST(VersionResource, FilesWithoutAVersionResourceReadEmpty) {
    EXPECT_EQ(GetFileDescription(platform::TempDirectory() / "orlo-no-such-file.exe"), "");
    EXPECT_EQ(GetFileVersion(platform::TempDirectory() / "orlo-no-such-file.exe"), "");
    TempFile text(AsBytes("MZ this is not an executable"));
    EXPECT_EQ(GetFileDescription(text.path()), "");
    TempFile empty(ByteView{});
    EXPECT_EQ(GetFileVersion(empty.path()), "");
}

// The string table is the one the first translation names, as Windows' query picks it.
TEST(VersionResource, StringsComeFromTheTableOfTheFirstTranslation) {
    const std::vector<Node> game{Str(u"FileDescription", u"game Module"), Str(u"FileVersion", u"2.0")};
    const std::vector<Node> launcher{Str(u"FileDescription", u"游戏登陆器"), Str(u"FileVersion", u"1.0")};
    struct Case {
        const char* name;
        BlockSpec spec;
        std::string description;
    };
    const Case cases[] = {
        {"second table named",
         {.translations = {{0x0409, 0x04B0}}, .tables = {{u"080404B0", launcher}, {u"040904B0", game}}},
         "game Module"},
        {"first of two translations",
         {.translations = {{0x0804, 0x04B0}, {0x0409, 0x04B0}},
          .tables = {{u"040904B0", game}, {u"080404B0", launcher}}},
         "游戏登陆器"},
        {"table key in lower case",
         {.translations = {{0x0804, 0x04B0}}, .tables = {{u"080404b0", launcher}}},
         "游戏登陆器"},
        {"no translation", {.translations = {}, .tables = {{u"080404B0", launcher}}}, ""},
        {"translation without its table",
         {.translations = {{0x0409, 0x04E4}}, .tables = {{u"080404B0", launcher}}},
         ""},
        {"no such string",
         {.translations = {{0x0804, 0x04B0}}, .tables = {{u"080404B0", {Str(u"ProductName", u"x")}}}},
         ""},
        {"name in another case",
         {.translations = {{0x0804, 0x04B0}}, .tables = {{u"080404B0", {Str(u"filedescription", u"game Module")}}}},
         "game Module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadImage(PeImage(false, VersionBlock(c.spec)).bytes).description, c.description);
    }
}

TEST(VersionResource, StringLengthsInBytesOrUnitsBothReadTheWholeText) {
    for (std::uint16_t claimed : {std::uint16_t(6), std::uint16_t(12), std::uint16_t(0)}) {
        SCOPED_TRACE(claimed);
        Node s = Str(u"FileDescription", u"游戏登陆器");
        s.value_length = claimed;
        BlockSpec spec;
        spec.tables = {{u"080404B0", {s, Str(u"FileVersion", u"3.1")}}};
        const Read r = ReadImage(PeImage(true, VersionBlock(spec)).bytes);
        EXPECT_EQ(r.description, claimed == 0 ? "" : "游戏登陆器");
        EXPECT_EQ(r.version, "3.1");
    }
}

TEST(VersionResource, FixedVersionIsOptionalAndReadsAllFourParts) {
    BlockSpec spec;
    spec.fixed = {65535, 0, 10, 9};
    EXPECT_EQ(ReadImage(PeImage(false, VersionBlock(spec)).bytes).fixed, "65535.0.10.9");
    spec.has_fixed = false;
    const Read r = ReadImage(PeImage(false, VersionBlock(spec)).bytes);
    EXPECT_EQ(r.fixed, "");
    EXPECT_EQ(r.description, "游戏登陆器");
}

// ---- Damaged images

TEST(VersionResource, EveryTruncationReadsAsNoVersionResource) {
    const Image img = PeImage(false, VersionBlock({}));
    for (std::size_t n = 0; n < img.bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const Read r = ReadImage(ByteView(img.bytes).first(n));
        ASSERT_EQ(r.description, "");
        ASSERT_EQ(r.fixed, "");
    }
}

TEST(VersionResource, CorruptedOffsetsAndLengthsReadAsNoVersionResource) {
    const Image base = PeImage(true, VersionBlock({}));
    struct Case {
        const char* name;
        std::size_t Image::*field;
        std::size_t delta;
        std::uint32_t value;
        bool word;
    };
    std::size_t Image::*const none = nullptr;
    const Case cases[] = {
        {"PE header past the end", none, 0x3C, 0xFFFFFFF0u, false},
        {"PE header at a negative-looking offset", none, 0x3C, 0x80000000u, false},
        {"no PE signature", &Image::pe, 0, 0x00004551, false},
        {"unknown optional header", &Image::optional, 0, 0x107, true},
        {"directory too short for resources", &Image::directory, std::size_t(-4), 2, false},
        {"optional header larger than the file", &Image::pe, 20, 0xFFFF, true},
        {"optional header too small for the directory", &Image::pe, 20, 100, true},
        {"section table larger than the file", &Image::pe, 6, 0xFFFF, true},
        {"no resource directory", &Image::directory, 16, 0, false},
        {"resource directory outside every section", &Image::directory, 16, 0x90000, false},
        {"resource directory at the very top", &Image::directory, 16, 0xFFFFFFF8u, false},
        {"resource section raw data past the end", &Image::sections, 40 + 20, 0x7FFFFFF0, false},
        {"resource section raw data moved elsewhere", &Image::sections, 40 + 20, 0x200, false},
        {"huge entry counts", &Image::rsrc, 12, 0xFFFFFFFFu, false},
        {"version type is a data entry", &Image::rsrc, 36, 0x30, false},
        {"name level far away", &Image::rsrc, 0x30 + 20, 0xFFFFFFFFu, false},
        {"language level points back at itself", &Image::rsrc, 0x48 + 20, 0x80000048u, false},
        {"data entry far away", &Image::rsrc, 0x48 + 20, 0x7FFFFFFF, false},
        {"block outside every section", &Image::rsrc, 0x50, 0x10, false},
        {"block shorter than its length says", &Image::rsrc, 0x54, 40, false},
        {"block length beyond the file", &Image::rsrc, 0x70, 0xFFFF, true},
        {"block length below its header", &Image::rsrc, 0x70, 4, true},
        {"root key is something else", &Image::rsrc, 0x70 + 6, 'X', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = base;
        const std::size_t pos = (c.field ? img.*c.field : 0) + c.delta;
        if (c.word) {
            SetU16(img.bytes, pos, std::uint16_t(c.value));
        } else {
            SetU32(img.bytes, pos, c.value);
        }
        EXPECT_EQ(ReadImage(img.bytes).description, "");
    }
}

// The entry's size is only an upper bound: the block's own length decides how much is read.
TEST(VersionResource, AnOversizedDataEntryStillReadsTheBlock) {
    Image img = PeImage(false, VersionBlock({}));
    SetU32(img.bytes, img.rsrc + 0x54, 0xFFFFFFFFu);
    TempFile file(img.bytes);
    EXPECT_EQ(GetFileDescription(file.path()), "游戏登陆器");
}

// Under the sanitizers: no byte of the image, whatever its value, makes the reader step outside.
TEST(VersionResource, EveryByteCorruptedStaysInBounds) {
    const Image img = PeImage(true, VersionBlock({}));
    for (std::size_t i = 0; i < img.bytes.size(); ++i) {
        for (std::uint8_t v : {std::uint8_t(0x00), std::uint8_t(0x7F), std::uint8_t(0xFF)}) {
            Bytes b = img.bytes;
            b[i] = v;
            (void)ReadImage(b);
        }
    }
}

TEST(VersionResource, TruncatedBlocksNeverGivePartialTexts) {
    const Bytes block = VersionBlock({});
    for (std::size_t cut = 0; cut <= block.size(); ++cut) {
        Bytes b = block;
        b.resize(cut);
        if (cut >= 2) SetU16(b, 0, std::uint16_t(cut));  // a root that claims only what is there
        auto info = ParseVersionInfo(b);
        if (cut == block.size()) {
            ASSERT_TRUE(info);
            EXPECT_EQ(VersionString(*info, "FileDescription"), "游戏登陆器");
        }
        // A shorter root is either rejected or gives what it holds in full.
        if (info && VersionString(*info, "FileDescription") != "") {
            EXPECT_EQ(VersionString(*info, "FileDescription"), "游戏登陆器");
        }
    }
}

// ---- The launcher's own resource, read from the Windows build this test belongs to (another
// build's launcher may be older than this checkout).

TEST(VersionResource, TheBuiltLauncherDescribesItselfAsALauncher) {
    const std::filesystem::path launcher = std::filesystem::path(ORLO_BUILD_DIR) / "bin" / "OrloLauncher.exe";
    if (!std::filesystem::exists(launcher)) GTEST_SKIP() << "not a Windows build";
    SCOPED_TRACE(launcher.string());
    EXPECT_EQ(GetFileDescription(launcher), "游戏登陆器");
    auto info = ReadVersionInfo(launcher);
    ASSERT_TRUE(info);
    EXPECT_NE(GetFileVersion(launcher), "");
    EXPECT_EQ(GetFileVersion(launcher), FixedFileVersionText(*info));
}

// ---- Comparing versions

TEST(CompareVersions, ComparesPartByPartAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"1.10.0", "1.9.0", 1},
        {"1.0.0.10", "1.0.0.9", 1},
        {"1.0.0.9", "1.0.0.10", -1},
        {"1.0.0.0", "1.0.0.0", 0},
        {"01.2", "1.02", 0},
        {"2.0", "10.0", -1},
        // Different numbers of parts are not compared at all.
        {"1.2.3", "1.2", -2},
        {"1.2", "1.2.0.0", -2},
        {"", "0.0.0.1", -2},
        {"1.0.", "1.0", -2},
        // A part that is not a number counts as -1, so below 0.
        {"1.a", "1.0", -1},
        {"1.0", "1.x", 1},
        {"1.a", "1.b", 0},
        {"1.", "1.-1", 0},
        {"1. 2", "1.2", -1},
        {"1.99999999999", "1.0", -1},
        {"1.2147483647", "1.2147483646", 1},
        {"", "", 0},
        {"-3", "-2", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareVersions(c.a, c.b), c.result);
    }
}

}  // namespace
}  // namespace orlo
