/*
 * Tests pack::BuildVersionFile, which takes a version string and a folder and returns JSON text.
 * The JSON holds the version and, keyed by file name, the size and SHA-256 of each .zip file in
 * the folder. VersionFileDir gives each test a fresh temporary folder named after the test.
 */
#include "version_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace orlo {
namespace {

class VersionFileDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("orlo-versionfile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary ofstream is closed at the end of the statement, so the file is complete
        // before BuildVersionFile reads it.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::filesystem::path dir_;
};

TEST_F(VersionFileDir, ListsEachZipWithSizeAndSha256ByName) {
    Write("mod_duva_patch.zip", "abc");
    Write("empty.zip", "");
    // Longer than one read piece, so the digest is fed in several pieces.
    Write("mod_duva.zip", std::string(1'000'000, 'a'));
    Write("notes.txt", "not a package");
    Write("mod_duva.zip20261201", "a served name, not a package in the folder");
    // A folder with a package-like name must not appear in the list, any more than notes.txt or
    // the dated name above.
    std::filesystem::create_directories(dir_ / "folder.zip");

    auto text = pack::BuildVersionFile("1.0.2", dir_);
    ASSERT_TRUE(text.ok()) << text.error();
    const auto json = nlohmann::ordered_json::parse(*text);
    const auto expected = nlohmann::ordered_json::parse(R"({
      "version": "1.0.2",
      "files": {
        "empty.zip": {"size": 0, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        "mod_duva.zip": {"size": 1000000,
                         "sha256": "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        "mod_duva_patch.zip": {"size": 3,
                               "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}
      }
    })");
    EXPECT_EQ(json, expected) << *text;
}

TEST_F(VersionFileDir, AFolderWithoutPackagesGivesAnEmptyList) {
    auto text = pack::BuildVersionFile("7", dir_);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(nlohmann::json::parse(*text), nlohmann::json::parse(R"({"version": "7", "files": {}})"));
}

TEST_F(VersionFileDir, RefusesVersionsTheLauncherCannotCompare) {
    // Rejects an empty string, non-numeric parts, leading, trailing or doubled dots, and a
    // trailing space; each error must mention the version.
    for (const char* version : {"", "1.x", "v1", ".1", "1.", "1..2", "1.0 "}) {
        SCOPED_TRACE(version);
        auto text = pack::BuildVersionFile(version, dir_);
        ASSERT_FALSE(text.ok());
        EXPECT_NE(text.error().find("version"), std::string::npos) << text.error();
    }
}

TEST_F(VersionFileDir, AMissingFolderIsNamed) {
    // The error text must contain the missing folder's name.
    auto text = pack::BuildVersionFile("1", dir_ / "absent");
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().find("absent"), std::string::npos) << text.error();
}

}  // namespace
}  // namespace orlo
