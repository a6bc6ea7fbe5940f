/*
 * Checks how a launcher profile block is found at the end of an executable: from a trailer at the
 * file's end, back past any kit archives the trailer counts, to a block of fixed size. FindTrailer
 * reports how many bytes follow the trailer, which is 0 for an unsigned file and the padding plus
 * the certificate table for a signed one; LocateProfile takes that count and gives the block's
 * position, and ReadProfileFrom does both steps and deciphers the block. Damaged, cut or foreign
 * files, and certificate entries pointing outside the file, must fail with a message or read as
 * unsigned, never read out of bounds.
 */
#include <gtest/gtest.h>

#include "core/profile.h"
#include "launcher_fixture.h"

namespace orlo {
namespace {

using testing::AppendCertificate;
using testing::FakeImage;
using testing::Packed;
using testing::PeKind;
using testing::SampleProfile;
using testing::TempDir;

TEST(LauncherProfile, UnsignedFileKeepsBlockJustBeforeTrailer) {
    TempDir dir;
    Bytes file = Packed(FakeImage(PeKind::Pe32At256), SampleProfile());
    auto path = dir.Write("launcher.exe", file);
    FileReader reader(path);
    // Nothing follows the trailer in an unsigned file, so the count is 0 and the block ends where
    // the last 16 bytes begin.
    EXPECT_EQ(FindTrailer(reader), 0);
    auto loc = LocateProfile(reader, 0);
    ASSERT_TRUE(loc.ok()) << loc.error();
    EXPECT_EQ(loc->block_pos, std::int64_t(file.size() - 16 - 2348));
    EXPECT_EQ(loc->trailer.nImageSize, 8192u);
    auto profile = ReadProfileFrom(path);
    ASSERT_TRUE(profile.ok()) << profile.error();
    EXPECT_EQ(*profile, SampleProfile());
}

TEST(LauncherProfile, KitArchivesMoveTheBlockTowardsTheStart) {
    TempDir dir;
    Bytes file = Packed(FakeImage(PeKind::Pe32At256), SampleProfile(), 1000, 2000);
    auto path = dir.Write("launcher.exe", file);
    FileReader reader(path);
    auto loc = LocateProfile(reader, 0);
    ASSERT_TRUE(loc.ok());
    EXPECT_EQ(loc->trailer.nKit32Size, 1000u);
    EXPECT_EQ(loc->trailer.nKit64Size, 2000u);
    // The kit sizes 1000 and 2000 lie between the block and the trailer, so the block moves back
    // by 3000 bytes.
    EXPECT_EQ(loc->block_pos, std::int64_t(file.size() - 16 - 3000 - 2348));
    auto profile = ReadProfileFrom(path);
    ASSERT_TRUE(profile.ok()) << profile.error();
    EXPECT_EQ(profile->sTitle, "奥罗传奇 测试");
}

struct SignedCase {
    PeKind kind;
    std::size_t padding;
};

class SignedLauncher : public ::testing::TestWithParam<SignedCase> {};

// Signing appends 0 to 7 bytes of padding and the certificate table; the trailer is then
// found by probing back from the table, and the block is read from where it was before.
TEST_P(SignedLauncher, ProfileIsFoundBeforeTheCertificateTable) {
    TempDir dir;
    const auto [kind, padding] = GetParam();
    Bytes file = Packed(FakeImage(kind), SampleProfile(), 1000, 0);
    const std::int64_t unsigned_size = std::int64_t(file.size());
    AppendCertificate(file, kind, padding, 1500);
    auto path = dir.Write("signed.exe", file);
    FileReader reader(path);
    // The count is everything signing appended: the padding plus the 1500-byte table.
    EXPECT_EQ(FindTrailer(reader), std::int64_t(padding + 1500));
    auto profile = ReadProfileFrom(path);
    ASSERT_TRUE(profile.ok()) << profile.error();
    EXPECT_EQ(*profile, SampleProfile());
    auto loc = LocateProfile(reader, FindTrailer(reader));
    ASSERT_TRUE(loc.ok());
    // The position is the same as in the unsigned file, counted back from its old end.
    EXPECT_EQ(loc->block_pos, unsigned_size - 16 - 1000 - 2348);
}

// Covers padding of 0, 3 and 7 on one image kind and 0 and 5 on the other; each case is named like
// "Pe32_padding3".
INSTANTIATE_TEST_SUITE_P(Padding,
                         SignedLauncher,
                         ::testing::Values(SignedCase{PeKind::Pe32At256, 0},
                                           SignedCase{PeKind::Pe32At256, 3},
                                           SignedCase{PeKind::Pe32At256, 7},
                                           SignedCase{PeKind::Pe32PlusAt128, 0},
                                           SignedCase{PeKind::Pe32PlusAt128, 5}),
                         [](const ::testing::TestParamInfo<SignedCase>& info) {
                             return std::string(info.param.kind == PeKind::Pe32At256 ? "Pe32" : "Pe32Plus") +
                                    "_padding" + std::to_string(info.param.padding);
                         });

TEST(LauncherProfile, CertificateEntryPointingOutsideTheFileReadsAsUnsigned) {
    TempDir dir;
    Bytes file = Packed(FakeImage(PeKind::Pe32At256), SampleProfile());
    struct Case {
        std::uint32_t offset, size;
    };
    // The cases cover an offset far past the end, a huge size, an entry inside the file that does
    // not reach its end, and an offset plus size that overflows 32 bits.
    for (Case c : {Case{0x7FFFFFF0, 0x100}, Case{16, 0x7FFFFFFF}, Case{100, 50}, Case{0xFFFFFFFF, 4}}) {
        SCOPED_TRACE(c.offset);
        Bytes bent = file;
        StoreU32(&bent[408], c.offset);
        StoreU32(&bent[412], c.size);
        auto path = dir.Write("bent.exe", bent);
        FileReader reader(path);
        std::int64_t tail = FindTrailer(reader);
        // Whatever the entry says, the count stays between 0 and the file size.
        EXPECT_GE(tail, 0);
        EXPECT_LE(tail, reader.size());
        // The trailer still sits at the end, so the profile reads as for an unsigned file.
        auto profile = ReadProfileFrom(path);
        ASSERT_TRUE(profile.ok()) << profile.error();
        EXPECT_EQ(profile->sTitle, SampleProfile().sTitle);
    }
}

TEST(LauncherProfile, DamagedOrForeignFilesFailWithoutReadingOutside) {
    TempDir dir;
    Bytes good = Packed(FakeImage(PeKind::Pe32At256), SampleProfile());
    std::vector<std::pair<std::string, Bytes>> cases;
    // Cuts at 0, 3, 16, 2000 and one byte short of the whole file, so each one loses the trailer
    // or part of the data behind it.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(16), std::size_t(2000), good.size() - 1}) {
        cases.emplace_back("truncated to " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut));
    }
    cases.emplace_back("no appended data", FakeImage(PeKind::Pe32At256));
    Bytes huge_kits = good;
    // The value written 12 bytes before the end is read as a kit size far beyond the file.
    StoreU32(&huge_kits[huge_kits.size() - 12], 0xFFFFFFF0);
    cases.emplace_back("kit size beyond the file", huge_kits);
    Bytes noise(5000);
    // The fixed seed makes the noise the same on every run, and kTrailerFlag in the last four
    // bytes makes it look like a trailer.
    std::mt19937 rng(7);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    StoreU32(&noise[noise.size() - 4], kTrailerFlag);
    cases.emplace_back("noise with a trailer flag", noise);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto profile = ReadProfileFrom(dir.Write("bad.exe", bytes));
        EXPECT_FALSE(profile.ok());
        // Every failure must carry a message, and a missing file fails too.
        EXPECT_FALSE(profile.error().empty());
    }
    EXPECT_FALSE(ReadProfileFrom(dir.path() / "missing.exe").ok());
}

TEST(LauncherProfile, BlockIsTheRecordEncipheredTwice) {
    auto record = EncodeProfileRecord(SampleProfile());
    ASSERT_TRUE(record.ok());
    Bytes block = EncipherProfileBlock(*record);
    // The enciphered block always has kProfileBlockSize bytes, and deciphering it gives back the
    // encoded record.
    EXPECT_EQ(block.size(), kProfileBlockSize);
    auto back = DecipherProfileBlock(block);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, *record);
}

}  // namespace
}  // namespace orlo
