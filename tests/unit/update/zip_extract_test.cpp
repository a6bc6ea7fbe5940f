/*
 * Tests UnZipArchive and its helpers. MatchesWildcard selects entries. UnsafeNameReason returns an
 * empty string for a name it accepts and a reason for any other. The extractor then writes the
 * selected entries under a destination. Most tests build an archive in memory with BuildZip, write
 * it as archive.zip inside a fresh TempTree and extract it beside it. They then compare full
 * listings, so any stray file or folder fails the test. The cases cover names that leave the
 * destination, symbolic links in the archive or the destination, damaged and truncated data, size
 * limits, progress with abort, and archives made by other zip writers.
 */
#include "update/zip_extract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/zip_builder.h"
#include "temp_tree.h"

namespace orlo {
namespace {

using namespace orlo::testing;
namespace fs = std::filesystem;

// The archive sits next to the output folder, so a listing of the tree root also shows
// archive.zip.
UnZipResult Extract(const TempTree& tree, const Bytes& zip, const UnZipOptions& options, const char* into = "out") {
    WriteFile(tree / "archive.zip", zip);
    return UnZipArchive(tree / "archive.zip", tree / into, options);
}

// Options that select every entry, with the other fields at their defaults.
UnZipOptions All() {
    UnZipOptions o;
    o.extract_all = true;
    return o;
}

TEST(ZipExtract, WildcardsFollowWindowsRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // "*.*" also matches names with no dot, literal letters match without regard to case, and "?"
    // takes one whole character even when that character is several UTF-8 bytes. The last case is
    // a long run of 'a' against many stars ending in 'b', which must still come out false.
    const Case cases[] = {
        {"*.*", "a.txt", true},
        {"*.*", "README", true},
        {"*.*", ".hidden", true},
        {"*.*", "名字.txt", true},
        {"*.exe", "Game.EXE", true},
        {"*.exe", "Game.exe.bak", false},
        {"Game.exe", "game.exe", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"?.txt", "名.txt", true},
        {"*", "", true},
        {"*.txt", "txt", false},
        {"patch.dat", "patch.dat", true},
        {"patch.dat", "patch.da", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match);
    }
}

TEST(ZipExtract, NamesThatLeaveTheDestinationAreUnsafe) {
    // Rejected: parent steps with either separator, absolute and UNC paths, drive letters with or
    // without a separator, a colon stream suffix, "..." and ". " components, control characters,
    // bare "./" and "/", and device names in any case, also with an extension or trailing space.
    const char* unsafe[] = {"../evil.txt",
                            "..\\evil.txt",
                            "a/../../evil.txt",
                            "a\\..\\..\\evil.txt",
                            "dir/..",
                            "/etc/evil",
                            "\\evil.txt",
                            "\\\\server\\share\\evil.txt",
                            "//server/share/evil.txt",
                            "C:/evil.txt",
                            "C:evil.txt",
                            "c:\\evil.txt",
                            "file.txt:stream",
                            "...",
                            "a/. ./b",
                            "a/\x01.txt",
                            "./",
                            "/",
                            "NUL",
                            "dir/con.txt",
                            "Aux",
                            "COM1 .log",
                            "lpt9"};
    for (const char* name : unsafe) EXPECT_NE(UnsafeNameReason(name), "") << name;
    // Accepted: "./a.txt", dots inside a name, names that only begin like device names (console,
    // com0, COM10, nul_), and backslash folders.
    const char* safe[] = {"a.txt", "dir/",     "dir/sub/file", "dir\\sub\\file", "./a.txt", "a..b.txt",
                          "..a",   "名字.txt", "console.txt",  "com0",           "COM10",   "nul_/x"};
    for (const char* name : safe) EXPECT_EQ(UnsafeNameReason(name), "") << name;
}

// A good entry first, so an extractor that checked names one by one would already have written.
TEST(ZipExtract, AnEscapingNameRefusesTheWholeArchiveBeforeAnythingIsWritten) {
    // Escapes with either separator, from a subfolder, absolute, drive-lettered and UNC.
    const char* names[] = {"../evil.txt",          "..\\evil.txt", "sub/../../evil.txt",
                           "/tmp/orlo-evil.txt",   "C:/evil.txt",  "\\\\server\\share\\evil.txt",
                           "sub\\..\\..\\evil.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempTree tree;
        const auto r = Extract(tree, BuildZip({{.name = "good.txt", .data = "good"}, {.name = name, .data = "evil"}}),
                               All(), "out/inner");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;
        EXPECT_EQ(Listing(tree.path()), (std::set<std::string>{"archive.zip"}));
        // The absolute-path case would land outside the tree, so its target is checked directly.
        EXPECT_FALSE(fs::exists("/tmp/orlo-evil.txt"));
    }
}

TEST(ZipExtract, SymbolicLinkEntriesAreNeverCreated) {
    TempTree tree;
    const auto r =
        Extract(tree,
                BuildZip({{.name = "link", .data = "../outside", .made_by = 0x31E, .external = 0120777u << 16},
                          {.name = "link/x.txt", .data = "through the link"}}),
                All());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.skipped_links, 1u);
    // The link entry is counted as skipped, and "link/" appears only as a real folder made for
    // link/x.txt, so nothing reaches "outside".
    EXPECT_EQ(Listing(tree / "out"), (std::set<std::string>{"link/", "link/x.txt"}));
    EXPECT_FALSE(fs::exists(tree / "outside"));

    TempTree infozip;
    const auto f = UnZipArchive(ZipFixture("infozip.zip"), infozip / "out", All());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(Listing(infozip / "out"),
              (std::set<std::string>{"sub/", "sub/b.bin", platform::AnsiToUtf8("ünï.txt"), "a.txt"}));
}

TEST(ZipExtract, NeverWritesThroughASymbolicLinkInTheDestination) {
    TempTree tree;
    fs::create_directories(tree / "outside");
    fs::create_directories(tree / "out");
    WriteFile(tree / "outside" / "target.txt", "outside stays");
    std::error_code ec;
    fs::create_directory_symlink(tree / "outside", tree / "out" / "sub", ec);
    if (!ec) fs::create_symlink(tree / "outside" / "target.txt", tree / "out" / "file.txt", ec);
    // Where the platform will not make symbolic links, the test is skipped instead of failing.
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

    // out/sub is a link to a folder outside, so writing sub/new.txt would leave the destination;
    // the whole extraction must fail and name the link.
    const auto through = Extract(tree, BuildZip({{.name = "sub/new.txt", .data = "x"}}), All());
    EXPECT_FALSE(through.ok);
    EXPECT_NE(through.error.find("symbolic link"), std::string::npos) << through.error;
    EXPECT_FALSE(fs::exists(tree / "outside" / "new.txt"));

    // A link in the target's own place is replaced, not followed.
    const auto over = Extract(tree, BuildZip({{.name = "file.txt", .data = "inside"}}), All());
    ASSERT_TRUE(over.ok) << over.error;
    EXPECT_FALSE(fs::is_symlink(tree / "out" / "file.txt"));
    EXPECT_EQ(ReadFile(tree / "out" / "file.txt"), "inside");
    EXPECT_EQ(ReadFile(tree / "outside" / "target.txt"), "outside stays");
}

// 300000 bytes is large enough that each form of damage is only found while the entry is being
// written.
TEST(ZipExtract, ADamagedEntryNeverReplacesTheGoodFile) {
    struct Case {
        const char* what;
        ZipItem item;
    };
    const std::string data(300000, 'n');
    const std::vector<Case> cases = {
        {"CRC mismatch", {.name = "a.txt", .data = data, .crc = 7}},
        {"states more than it holds", {.name = "a.txt", .data = data, .uncompressed_size = data.size() + 5}},
        {"deflate cut short", {.name = "a.txt", .data = data, .compressed_size = Deflate(data).size() / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        WriteFile(tree / "out" / "a.txt", "good");
        const auto r = Extract(tree, BuildZip({c.item}), All());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(ReadFile(tree / "out" / "a.txt"), "good");
        // Only the original file remains, so any temporary written for the entry has been removed.
        EXPECT_EQ(Listing(tree / "out"), (std::set<std::string>{"a.txt"}));  // no temporary left
    }
}

TEST(ZipExtract, FailsOnTruncatedAndLyingArchivesWithAClearError) {
    const Bytes good = BuildZip({{.name = "a.txt", .data = std::string(5000, 'a')}});
    // Cuts at 0 bytes, 10 bytes, half and one byte short; each must fail with a message before any
    // destination folder is made.
    for (std::size_t cut : {std::size_t(0), std::size_t(10), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        TempTree tree;
        const auto r = Extract(tree, Bytes(good.begin(), good.begin() + static_cast<long>(cut)), All());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_FALSE(fs::exists(tree / "out"));
    }
    TempTree tree;
    std::string error;
    EXPECT_FALSE(UnZipFile(tree / "missing.zip", tree / "out", All(), &error));
    EXPECT_EQ(error, "the archive cannot be opened");
}

TEST(ZipExtract, OverwritesAlwaysRecreatesFoldersAndReplacesReadOnlyFiles) {
    TempTree tree;
    WriteFile(tree / "out" / "dir" / "a.txt", "old");
    // Write bits are removed for every class, so replacing the file needs more than a plain open
    // for writing.
    fs::permissions(tree / "out" / "dir" / "a.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto r = Extract(tree,
                           BuildZip({{.name = "dir/a.txt", .data = "new"},
                                     {.name = "empty/", .data = "", .deflate = false, .external = 0x10},
                                     {.name = "deep/er/b.txt", .data = "b"},
                                     {.name = "ro.txt", .data = "read only", .external = 0x01}}),
                           All());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.entries, 4u);
    // bytes counts file contents only: "new" 3 + "b" 1 + "read only" 9 = 13. The empty folder adds
    // nothing, yet entries counts it as one of 4.
    EXPECT_EQ(r.bytes, 3u + 1 + 9);
    EXPECT_EQ(ReadFile(tree / "out" / "dir" / "a.txt"), "new");
    EXPECT_EQ(Listing(tree / "out"),
              (std::set<std::string>{"dir/", "dir/a.txt", "empty/", "deep/", "deep/er/", "deep/er/b.txt", "ro.txt"}));
    EXPECT_EQ(fs::status(tree / "out" / "ro.txt").permissions() & fs::perms::owner_write, fs::perms::none);

    // A second run over the read-only file it made.
    const auto again = Extract(tree, BuildZip({{.name = "ro.txt", .data = "again"}}), All());
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(ReadFile(tree / "out" / "ro.txt"), "again");
}

TEST(ZipExtract, TheLauncherSelectionTakesEveryNameWithOrWithoutADot) {
    TempTree tree;
    WriteFile(tree / "archive.zip", BuildZip({{.name = "README", .data = "r"},
                                              {.name = "data/x.pak", .data = "x"},
                                              {.name = "sub/Patch", .data = "p"}}));
    // The launcher selection must take names without a dot as well, such as README and sub/Patch.
    const auto r = UnZipArchive(tree / "archive.zip", tree / "out", LauncherUnZipOptions(false));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Listing(tree / "out"), (std::set<std::string>{"README", "data/", "data/x.pak", "sub/", "sub/Patch"}));

    UnZipOptions only_exe;
    only_exe.patterns = {"*.exe"};
    const auto e = Extract(tree, BuildZip({{.name = "a.txt", .data = "a"}, {.name = "bin/Game.EXE", .data = "g"}}),
                           only_exe, "exe");
    ASSERT_TRUE(e.ok) << e.error;
    // "*.exe" matches Game.EXE in any case, and its parent folder bin/ is created; a.txt is not
    // extracted.
    EXPECT_EQ(Listing(tree / "exe"), (std::set<std::string>{"bin/", "bin/Game.EXE"}));

    UnZipOptions last;
    last.select_last_entry = true;
    const auto l =
        Extract(tree, BuildZip({{.name = "a.txt", .data = "a"}, {.name = "x/last.bin", .data = "l"}}), last, "last");
    ASSERT_TRUE(l.ok) << l.error;
    // select_last_entry extracts only the final entry, x/last.bin, with its folder.
    EXPECT_EQ(Listing(tree / "last"), (std::set<std::string>{"x/", "x/last.bin"}));
}

TEST(ZipExtract, ReportsPerEntryPercentagesAndStopsOnAbort) {
    TempTree tree;
    // 1 MiB of data gives enough progress calls to check their order.
    const std::string big(1 << 20, 'p');
    std::vector<int> seen;
    UnZipOptions o = All();
    o.progress = [&](int p) { seen.push_back(p); };
    ASSERT_TRUE(Extract(tree, BuildZip({{.name = "big", .data = big}, {.name = "empty", .data = ""}}), o).ok);
    // Within one entry the percentages rise strictly from 0; the value after a 100 may start over
    // for the next entry.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    int hundreds = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] == 100) ++hundreds;
        if (seen[i - 1] != 100) {
            EXPECT_GT(seen[i], seen[i - 1]);
        }
    }
    // The empty entry also reports 100, so two archives' worth of entries give exactly two.
    EXPECT_EQ(hundreds, 2);  // one per entry

    // Stopped part-way through the entry: nothing of it is left behind.
    std::atomic<bool> abort{false};
    UnZipOptions stop = All();
    stop.abort = &abort;
    stop.progress = [&](int p) {
        // Abort is requested from inside the progress callback once 10% is reached, part-way
        // through the only entry.
        if (p >= 10) abort = true;
    };
    const auto r = Extract(tree, BuildZip({{.name = "big", .data = big}}), stop, "stopped");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "extraction stopped");
    // Listing throws on a missing folder, so this also requires the destination to exist and be
    // empty.
    EXPECT_EQ(Listing(tree / "stopped"), std::set<std::string>{});
}

TEST(ZipExtract, RefusesArchivesBeyondTheSizeLimitOrWithEntriesItCannotRead) {
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        std::uint64_t limit;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"over the limit",
         {{.name = "a", .data = "a"}, {.name = "b", .data = std::string(100, 'b')}},
         50,
         "more than 50"},
        {"encrypted", {{.name = "a", .data = "a"}, {.name = "b", .data = "b", .flags = 1}}, 0, "encrypted"},
        {"unknown method", {{.name = "a", .data = "a"}, {.name = "b", .data = "b", .method = 14}}, 0, "method 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        UnZipOptions o = All();
        o.max_total_bytes = c.limit;
        const auto r = Extract(tree, BuildZip(c.items), o);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        // Every refusal happens before the destination folder is made.
        EXPECT_FALSE(fs::exists(tree / "out"));
    }
}

TEST(ZipExtract, WritesTheNamesTheReaderDecided) {
    TempTree tree;
    const auto r = Extract(tree,
                           BuildZip({{.name = "\xD3\xCE\xCF\xB7.txt", .data = "cp936"},
                                     {.name = "说明/文件.txt", .data = "utf8", .flags = 0x0800}}),
                           All());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Listing(tree / "out"), (std::set<std::string>{"游戏.txt", "说明/", "说明/文件.txt"}));
    EXPECT_EQ(ReadFile(tree / "out/游戏.txt"), "cp936");
}

TEST(ZipExtract, ExtractsWhatRealWritersMakeIntoTheSameTree) {
    TempTree tree;
    // The fixture comes from another zip writer and mixes stored and deflated entries, an empty
    // file, folders and non-ASCII names.
    const auto r = UnZipArchive(ZipFixture("python_mixed.zip"), tree / "out", All());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Listing(tree / "out"), (std::set<std::string>{"dir/", "dir/nested.txt", "a.txt", "stored.bin", "README",
                                                            "empty.txt", "中文/", "中文/名字.txt"}));
    EXPECT_EQ(ReadFile(tree / "out" / "a.txt"), FixtureText());
    // Contents must match FixtureText and FixtureBinary, the texts the fixture script wrote.
    EXPECT_EQ(ReadFile(tree / "out" / "stored.bin"), FixtureBinary());
}

#ifndef _WIN32
// Info-ZIP's zip as installed, over a tree with a file larger than one piece; skipped without it.
TEST(ZipExtract, ReadsArchivesOfTheInstalledInfoZip) {
    // Uses the shell to find an installed zip, and skips the test without one.
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
    TempTree tree;
    std::string big;
    // 40000 comma-separated numbers make a file large enough to need several pieces.
    for (int i = 0; i < 40000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
    WriteFile(tree / "src" / "big.csv", big);
    WriteFile(tree / "src" / "a" / "b" / "c.txt", "deep");
    WriteFile(tree / "src" / "empty", "");
    const std::string cmd = "cd '" + tree.path().string() + "/src' && zip -q -r ../z.zip . 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto r = UnZipArchive(tree / "z.zip", tree / "out", All());
    ASSERT_TRUE(r.ok) << r.error;
    // The extracted tree must match the source listing entry for entry, including the empty file
    // and the nested folders.
    EXPECT_EQ(Listing(tree / "out"), Listing(tree / "src"));
    EXPECT_EQ(ReadFile(tree / "out" / "big.csv"), big);
}
#endif

}  // namespace
}  // namespace orlo
