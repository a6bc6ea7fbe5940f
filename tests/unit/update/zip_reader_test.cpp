/*
 * Exercises ZipReader against archives from real packers and against archives that BuildZip builds
 * byte by byte and the tests then alter. Open succeeds or fails on the directory and end records
 * alone, so faults in the directory's shape are refused there and leave entries() empty. Faults in
 * the data (CRC, sizes, method, local header) show only when ReadEntry streams an entry to a sink.
 * Every failure is checked through a substring of error(), so those message fragments are what the
 * reader must keep producing.
 */
#include "update/zip_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/file_reader.h"
#include "platform/codepage.h"
#include "support/zip_builder.h"
#include "temp_tree.h"

namespace orlo {
namespace {

using namespace orlo::testing;

// Collects every entry's content by name by joining the pieces ReadEntry hands to the sink. A
// failed read is reported, but its partial data is still stored, and a repeated name keeps only
// the last entry's data.
std::map<std::string, std::string> ReadAll(ZipReader& reader) {
    std::map<std::string, std::string> out;
    for (const auto& e : reader.entries()) {
        std::string data;
        const bool ok = reader.ReadEntry(e, [&](ByteView piece) {
            data += AsString(piece);
            return true;
        });
        EXPECT_TRUE(ok) << e.name << ": " << reader.error();
        out[e.name] = data;
    }
    return out;
}

// Uses EXPECT rather than ASSERT, so a failed Open still returns the reader and the calling test
// goes on to its own checks, which then fail on the empty entry list.
ZipReader OpenBytes(Bytes bytes) {
    ZipReader reader;
    EXPECT_TRUE(reader.Open(MakeZipMemorySource(std::move(bytes)))) << reader.error();
    return reader;
}

TEST(ZipReader, ReadsWhatRealWritersMake) {
    const std::string text = FixtureText(), binary = FixtureBinary();
    struct Case {
        const char* file;
        std::map<std::string, std::string> expected;
    };
    // Directories appear with empty content, so the map compares every entry, not only files.
    const std::vector<Case> cases = {
        {"python_mixed.zip",
         {{"dir/", ""},
          {"a.txt", text},
          {"stored.bin", binary},
          {"dir/nested.txt", "nested\n"},
          {"README", "no dot in this name\n"},
          {"empty.txt", ""},
          {"中文/名字.txt", "名字\n"}}},
        {"python_descriptor.zip", {{"d1.txt", text}, {"d2.bin", binary}}},
        {"python_zip64.zip", {{"big.txt", text}}},
        // Info-ZIP on Linux leaves the UTF-8 flag off for UTF-8 names, so they read in the code
        // page, as a Windows packer's names do; the link is read as the entry it is (its target
        // text), extraction is what skips it.
        {"infozip.zip",
         {{"sub/", ""},
          {"sub/b.bin", binary},
          {"sub/link", "../../outside"},
          {platform::AnsiToUtf8("ünï.txt"), "unicode name\n"},
          {"a.txt", text}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ZipReader reader;
        ASSERT_TRUE(reader.Open(ZipFixture(c.file))) << reader.error();
        EXPECT_EQ(ReadAll(reader), c.expected);
    }
}

TEST(ZipReader, TellsDirectoriesLinksAndReadOnlyFilesByTheirAttributes) {
    ZipReader reader;
    ASSERT_TRUE(reader.Open(ZipFixture("infozip.zip"))) << reader.error();
    std::map<std::string, std::string> kinds;
    for (const auto& e : reader.entries())
        kinds[e.name] = e.is_directory() ? "dir" : e.is_symlink() ? "link" : e.is_read_only() ? "ro" : "file";
    EXPECT_EQ(kinds["sub/"], "dir");
    EXPECT_EQ(kinds["sub/link"], "link");
    EXPECT_EQ(kinds["a.txt"], "file");

    struct Case {
        std::uint16_t made_by;
        std::uint32_t external;
        bool dir, link, read_only;
    };
    // The upper byte of made_by names the host. 20 has a zero upper byte (DOS), so only the low
    // attribute bits count. 0x31E has upper byte 3 (Unix), so the upper 16 bits of the external
    // attributes hold the file mode: a regular file r--r--r--, a regular file rw-r--r--, a
    // symbolic link and a directory.
    const Case cases[] = {
        {20, 0x10, true, false, false},               // DOS folder bit
        {20, 0x01, false, false, true},               // DOS read-only bit
        {0x31E, 0100444u << 16, false, false, true},  // Unix file without write bits
        {0x31E, 0100644u << 16, false, false, false},
        {0x31E, 0120777u << 16, false, true, false},
        {0x31E, 0040755u << 16, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.external);
        ZipEntry e;
        e.name = "x";
        e.version_made_by = c.made_by;
        e.external_attributes = c.external;
        EXPECT_EQ(e.is_directory(), c.dir);
        EXPECT_EQ(e.is_symlink(), c.link);
        EXPECT_EQ(e.is_read_only(), c.read_only);
    }
}

TEST(ZipReader, DecidesNamesOnceFromFlagUnicodeFieldOrCodePage) {
    const std::string gbk_name = "\xD3\xCE\xCF\xB7/\xCB\xB5\xC3\xF7.txt";  // 游戏/说明.txt in CP936
    ZipBytes unicode_field;
    const std::string utf8_name = "ünicode.txt";
    // The field is a two-byte id, then a two-byte length that counts a one-byte version, a
    // four-byte CRC-32 of the raw name and the UTF-8 name, hence 5 + name size.
    unicode_field.U16(0x7075);
    unicode_field.U16(5 + utf8_name.size());
    unicode_field.Put(1, 1);
    unicode_field.U32(Crc("u.txt"));
    unicode_field.Raw(utf8_name);
    ZipBytes stale_field = unicode_field;
    // Index 5 is the first CRC byte, after the 2-byte id, the 2-byte length and the 1-byte
    // version.
    stale_field.bytes[5] ^= 0xFF;  // checksum of another name: the field is stale, ignored

    ZipReader reader = OpenBytes(BuildZip({
        {.name = gbk_name, .data = "a"},
        {.name = "说明.txt", .data = "b", .flags = 0x0800},
        {.name = "u.txt", .data = "c", .central_extra = AsString(unicode_field.bytes)},
        {.name = "v.txt", .data = "d", .central_extra = AsString(stale_field.bytes)},
        {.name = "\xC2\xBC.txt", .data = "e"},  // 录.txt in CP936, which also reads as UTF-8 "¼.txt"
    }));
    // Entry 0 has no flag and no field, so it reads in the code page while raw_name keeps the
    // bytes sent. Entry 1 has bit 0x0800 set and is taken as UTF-8. Entry 2's field matches the
    // CRC of its raw name and wins, and entry 3 keeps its raw name.
    ASSERT_EQ(reader.entries().size(), 5u);
    EXPECT_EQ(reader.entries()[0].name, "游戏/说明.txt");
    EXPECT_EQ(reader.entries()[0].raw_name, gbk_name);
    EXPECT_EQ(reader.entries()[1].name, "说明.txt");
    EXPECT_EQ(reader.entries()[2].name, utf8_name);
    EXPECT_EQ(reader.entries()[3].name, "v.txt");
    EXPECT_EQ(reader.entries()[4].name, "录.txt");
}

TEST(ZipReader, ReadsZip64RecordsDescriptorsAndCommentsLikeTheClassicForm) {
    const std::string big(200000, 'z');
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        ZipLayout layout;
    };
    // b.txt turns deflate off in each case, so both methods are read through the same layout.
    const std::vector<Case> cases = {
        {"ZIP64 extra fields and end record",
         {{.name = "a.txt", .data = big, .zip64 = true},
          {.name = "b.txt", .data = "bee", .deflate = false, .zip64 = true}},
         {.zip64_end = true}},
        {"data descriptors, sizes from the directory",
         {{.name = "a.txt", .data = big, .descriptor = true},
          {.name = "b.txt", .data = "bee", .deflate = false, .descriptor = true}},
         {}},
        {"a comment holding a false end signature",
         {{.name = "a.txt", .data = big}, {.name = "b.txt", .data = "bee"}},
         {.comment = std::string("PK\x05\x06", 4) + std::string(30, 'x')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipReader reader = OpenBytes(BuildZip(c.items, c.layout));
        // Every layout must yield the same two entries with the same content.
        EXPECT_EQ(ReadAll(reader), (std::map<std::string, std::string>{{"a.txt", big}, {"b.txt", "bee"}}));
    }
}

TEST(ZipReader, StreamsAnEntryInPiecesAndStopsWhenTheSinkSaysSo) {
    // 1 << 20 is 1048576 bytes; at no more than 64 KiB a piece, that makes at least 1048576 /
    // 65536 = 16 pieces.
    const std::string big(1 << 20, 'q');
    ZipReader reader = OpenBytes(BuildZip({{.name = "big", .data = big}}));
    int pieces = 0;
    EXPECT_TRUE(reader.ReadEntry(reader.entries()[0], [&](ByteView piece) {
        EXPECT_LE(piece.size(), 64u * 1024);
        ++pieces;
        return true;
    }));
    EXPECT_GE(pieces, 16);
    // A sink that returns false stops the read; ReadEntry then returns false with an error
    // mentioning "stopped".
    EXPECT_FALSE(reader.ReadEntry(reader.entries()[0], [](ByteView) { return false; }));
    EXPECT_NE(reader.error().find("stopped"), std::string::npos);
}

TEST(ZipReader, RefusesDirectoriesThatDoNotAddUp) {
    const std::vector<ZipItem> two = {{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "beta"}};
    const Bytes good = BuildZip(two);
    // Copies the good archive and applies one change in place.
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // The classic end record without a comment is the last 22 bytes, so end is its offset. The two
    // central headers sit just before it, each 46 fixed bytes plus a 5-byte name, so end - (46 +
    // 5) * 2 starts the first header, end - (46 + 5) starts the second, and + 42 reaches each
    // header's local-header offset.
    const std::size_t end = good.size() - 22;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    // Setting the second header's local offset to 0 points it at a.txt's data, hence "overlap".
    // The byte at end + 4 is the end record's disk number, where nonzero means multi-part.
    const std::vector<Case> cases = {
        {"empty file", {}, "no end of central directory"},
        {"garbage", Bytes(5000, 0x50), "no end of central directory"},
        {"more entries than the directory holds", BuildZip(two, {.count = 1000}), "more entries than it can hold"},
        {"fewer entries counted than present", BuildZip(two, {.count = 1}), "more entries than counted"},
        {"directory past the end", BuildZip(two, {.directory_offset = 0xFFFFFF00}), "outside the archive"},
        {"name with NUL", BuildZip({{.name = std::string("a\0b", 3), .data = "x"}}), "NUL"},
        {"empty name", BuildZip({{.name = "", .data = "x"}}), "empty name"},
        {"flagged UTF-8 but not", BuildZip({{.name = "\xFF\xFE", .data = "x", .flags = 0x0800}}), "not"},
        {"compressed size past the directory", BuildZip({{.name = "a", .data = "x", .compressed_size = 0x7FFFFFFF}}),
         "outside the archive"},
        {"local header offset past the end", with([&](Bytes& b) { StoreU32(&b[end - (46 + 5) * 2 + 42], 0xFFFFFF); }),
         "outside the archive"},
        {"two entries sharing their data", with([&](Bytes& b) { StoreU32(&b[end - (46 + 5) + 42], 0); }), "overlap"},
        {"multi-part", with([&](Bytes& b) { b[end + 4] = 1; }), "multi-part"},
        {"ZIP64 field too short",
         BuildZip({{.name = "a",
                    .data = "x",
                    .compressed_size = 0xFFFFFFFF,
                    .central_extra = std::string("\x01\x00\x02\x00zz", 6)}}),
         "too short"},
        {"extra field past its header",
         BuildZip({{.name = "a", .data = "x", .central_extra = std::string("\x09\x00\x40\x00zz", 6)}}), "extra field"},
        {"ZIP64 locator pointing nowhere", with([&](Bytes& b) {
             // The ZIP64 locator is the 20 bytes before the 22-byte end record, and its field at
             // offset 8 holds the ZIP64 end record's offset, here moved far past the data.
             Bytes z = BuildZip(two, {.zip64_end = true});
             StoreU32(&z[z.size() - 22 - 20 + 8], 0x7FFFFFF0);
             b = z;
         }),
         "ZIP64"},
    };
    // In the ZIP64 case, the 0xFFFFFFFF size asks for an 8-byte value from the extra field with id
    // 1, which declares only 2 bytes. The next case declares 0x40 bytes after id 9 while only 2
    // follow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipReader reader;
        EXPECT_FALSE(reader.Open(MakeZipMemorySource(c.bytes)));
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
        // A refused Open must leave no entries behind.
        EXPECT_TRUE(reader.entries().empty());
    }
}

TEST(ZipReader, EveryTruncationIsRefused) {
    const Bytes good =
        BuildZip({{.name = "a.txt", .data = std::string(3000, 'a')}, {.name = "b", .data = "b"}}, {.zip64_end = true});
    // Every prefix shorter than the whole archive, down to zero bytes, must fail to open.
    for (std::size_t n = 0; n < good.size(); ++n) {
        ZipReader reader;
        EXPECT_FALSE(reader.Open(MakeZipMemorySource(Bytes(good.begin(), good.begin() + static_cast<long>(n)))))
            << "cut at " << n;
    }
}

TEST(ZipReader, ChecksEveryEntryWhileReadingIt) {
    const std::string data(100000, 'd');
    struct Case {
        const char* what;
        ZipItem item;
        const char* error;
    };
    // These faults lie in the data, not the directory, so Open succeeds and only ReadEntry fails.
    // They are a deflate stream cut 3 bytes short, a size one byte over or 99990 under, a CRC that
    // does not match, flag bit 1, or method 12.
    const std::vector<Case> cases = {
        {"CRC mismatch", {.name = "a", .data = data, .crc = 0x12345678}, "CRC-32 mismatch"},
        {"stored CRC mismatch", {.name = "a", .data = data, .deflate = false, .crc = 1}, "CRC-32 mismatch"},
        {"states more than it holds", {.name = "a", .data = data, .uncompressed_size = data.size() + 1}, "less data"},
        {"states less than it holds", {.name = "a", .data = data, .uncompressed_size = 10}, "more data"},
        {"deflate stream cut short",
         {.name = "a", .data = data, .compressed_size = Deflate(data).size() - 3},
         "ends early"},
        {"stored sizes that differ",
         {.name = "a", .data = "abc", .deflate = false, .uncompressed_size = 4},
         "stored sizes differ"},
        {"encrypted", {.name = "a", .data = "abc", .flags = 1}, "encrypted"},
        {"unknown method", {.name = "a", .data = "abc", .method = 12}, "method 12"},
        {"not deflate data", {.name = "a", .data = "\xFF\xFF\xFF", .deflate = false, .method = 8}, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipReader reader = OpenBytes(BuildZip({c.item}));
        ASSERT_EQ(reader.entries().size(), 1u);
        EXPECT_FALSE(reader.ReadEntry(reader.entries()[0], [](ByteView) { return true; }));
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
    }
}

TEST(ZipReader, RefusesALocalHeaderThatIsNotOne) {
    Bytes b = BuildZip({{.name = "a", .data = "abc"}});
    // Overwriting byte 0 breaks the first local header's signature. Open still succeeds (OpenBytes
    // expects it), so the fault shows only when ReadEntry goes to the local header.
    b[0] = 'X';
    ZipReader reader = OpenBytes(b);
    EXPECT_FALSE(reader.ReadEntry(reader.entries()[0], [](ByteView) { return true; }));
    EXPECT_NE(reader.error().find("bad local header"), std::string::npos);
}

TEST(ZipReader, AMissingFileIsAClearError) {
    ZipReader reader;
    EXPECT_FALSE(reader.Open(std::filesystem::path(ORLO_TEST_DATA) / "zip" / "no-such.zip"));
    // The error text is compared whole, not by substring.
    EXPECT_EQ(reader.error(), "the archive cannot be opened");
}

}  // namespace
}  // namespace orlo
