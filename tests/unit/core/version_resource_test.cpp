/*
 * Checks how a version resource is read from PE images that the test support helpers build byte by
 * byte. ReadImage runs the in-memory path: FindVersionBlock, then ParseVersionInfo, then the
 * string and fixed-version queries. TempFile puts an image on disk for the file-level
 * GetFileDescription and GetFileVersion. Further tests overwrite single fields, truncate images or
 * blocks, or change each byte in turn, and expect either the correct text or nothing. The last
 * tests read the launcher built alongside these tests and pin the results of CompareVersions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "core/file_reader.h"
#include "core/version_resource.h"
#include "platform/files.h"
#include "support/version_image.h"

namespace orlo {
namespace {

using namespace orlo::testing;

// Each text is empty when the resource, the table or the string is not found.
struct Read {
    std::string description, version, fixed;
};

// Any stage that fails gives an all-empty Read, so a damaged image and one without a resource look
// the same to the tests.
Read ReadImage(ByteView image) {
    auto block = FindVersionBlock(image);
    if (!block) return {};
    auto info = ParseVersionInfo(*block);
    if (!info) return {};
    return {VersionString(*info, "FileDescription"), VersionString(*info, "FileVersion"), FixedFileVersionText(*info)};
}

class TempFile {
  public:
    // The random number in the name keeps separate runs from sharing a file; the temporary stream
    // is flushed and closed at the end of the statement, so the file is complete before the
    // constructor returns.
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
    // The same version block is placed in a 32-bit and in a 64-bit image, whose optional headers
    // have different layouts.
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
    // A missing file, a file whose text only starts like an executable, and an empty file all read
    // as empty text rather than as an error.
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
    // The table key is the first translation's language and code page as eight hex digits, so
    // 0x0409 and 0x04B0 give 040904B0. Keys and string names match in any letter case. With no
    // translation, or a first translation whose table is absent, nothing is found even though a
    // table exists.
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
    // The text is five characters, so with its terminator it is 6 UTF-16 units or 12 bytes; both
    // claims give the whole text, 0 gives an empty one, and the FileVersion after it is still
    // found.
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
    // Each of the four parts is 16 bits wide, so 65535 is the largest value a part can hold.
    spec.fixed = {65535, 0, 10, 9};
    EXPECT_EQ(ReadImage(PeImage(false, VersionBlock(spec)).bytes).fixed, "65535.0.10.9");
    // Without the fixed part the strings are still found.
    spec.has_fixed = false;
    const Read r = ReadImage(PeImage(false, VersionBlock(spec)).bytes);
    EXPECT_EQ(r.fixed, "");
    EXPECT_EQ(r.description, "游戏登陆器");
}

// ---- Damaged images

TEST(VersionResource, EveryTruncationReadsAsNoVersionResource) {
    const Image img = PeImage(false, VersionBlock({}));
    // Every prefix shorter than the whole image must read as nothing; ASSERT stops at the first
    // length that does not, so one fault prints one failure.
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
        // The member pointer names an offset that Image records for one structure. The value is
        // written at that offset plus delta, as 16 bits when word is set and as 32 bits otherwise.
        std::size_t Image::*field;
        std::size_t delta;
        std::uint32_t value;
        bool word;
    };
    // A null member pointer makes delta count from the start of the file, as for the DOS header
    // field at 0x3C that holds the PE header's offset.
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
        // For example, sections + 40 + 20 is the raw-data pointer of the second 40-byte section
        // header.
        const std::size_t pos = (c.field ? img.*c.field : 0) + c.delta;
        if (c.word) {
            SetU16(img.bytes, pos, std::uint16_t(c.value));
        } else {
            SetU32(img.bytes, pos, c.value);
        }
        // Each corruption must make the reader give up rather than return some text.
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
        // Zero, 0x7F and 0xFF at each position give the smallest value, the largest positive
        // signed byte and all bits set; the result is discarded because only the bounds of each
        // access are under test.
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
        // Only the uncut block has to parse and give the full description.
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
    // ORLO_BUILD_DIR comes from the build; where no launcher was built, the test is skipped rather
    // than failed.
    if (!std::filesystem::exists(launcher)) GTEST_SKIP() << "not a Windows build";
    SCOPED_TRACE(launcher.string());
    EXPECT_EQ(GetFileDescription(launcher), "游戏登陆器");
    auto info = ReadVersionInfo(launcher);
    ASSERT_TRUE(info);
    EXPECT_NE(GetFileVersion(launcher), "");
    // The FileVersion string must agree with the fixed version numbers of the same resource.
    EXPECT_EQ(GetFileVersion(launcher), FixedFileVersionText(*info));
}

// ---- Comparing versions

TEST(CompareVersions, ComparesPartByPartAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // CompareVersions returns 1, 0 or -1 by comparing parts as integers, so leading zeros do not
    // matter, and -2 when the part counts differ. An empty string counts as one part and a
    // trailing dot adds an empty part. A part holding a space, or one as large as 99999999999,
    // counts as not a number.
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
