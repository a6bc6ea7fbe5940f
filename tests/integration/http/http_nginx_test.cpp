// Ranged, streamed downloads from a real nginx: what a package download does against an
// ordinary web server.
#include "platform/http.h"

#include "support/nginx_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace orlo::platform {
namespace {

constexpr std::size_t kPackageSize = (std::size_t(5) << 20) + 123;  // not a whole number of blocks

std::string ReadAll(const std::filesystem::path& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class HttpNginxTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        nginx_ = new test::NginxServer();
        if (!nginx_->available()) return;
        std::mt19937 random(42);
        package_.resize(kPackageSize);
        for (char& c : package_) c = static_cast<char>(random() & 0xFF);
        std::ofstream(nginx_->root() / "client.zip", std::ios::binary) << package_;
    }
    static void TearDownTestSuite() {
        delete nginx_;
        nginx_ = nullptr;
    }
    void SetUp() override {
        if (!nginx_->installed()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(nginx_->available()) << nginx_->Log();
        // ctest runs each test in its own process, side by side: each keeps its own file.
        local_ =
            std::filesystem::path(::testing::TempDir()) /
            (std::string("orlo-nginx-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".zip");
        std::filesystem::remove(local_);
    }
    void TearDown() override { std::filesystem::remove(local_); }

    // Appends the body to the local file as the download manager does, starting the range at
    // the file's length and taking only a body that continues the file; stops taking bytes once
    // the file holds `stop_at`.
    HttpStreamResult Download(std::size_t stop_at, HttpStreamStart& start) {
        std::ofstream out(local_, std::ios::binary | std::ios::app);
        std::size_t size = std::filesystem::exists(local_) ? std::filesystem::file_size(local_) : 0;
        HttpStreamSink sink{[&](const HttpStreamStart& s) {
                                start = s;
                                return s.status == 206 && s.range_start == static_cast<std::int64_t>(size);
                            },
                            [&](const char* data, std::size_t n) {
                                out.write(data, static_cast<std::streamsize>(n));
                                size += n;
                                return size < stop_at;
                            }};
        HttpStreamOptions options;
        options.range_from = static_cast<std::int64_t>(size);
        return HttpGetStreamed(nginx_->Url("client.zip"), options, sink);
    }

    static test::NginxServer* nginx_;
    static std::string package_;
    std::filesystem::path local_;
};

test::NginxServer* HttpNginxTest::nginx_ = nullptr;
std::string HttpNginxTest::package_;

TEST_F(HttpNginxTest, ARangeFromAnOffsetIsA206WithTheTail) {
    for (std::size_t offset : {std::size_t(0), std::size_t(1), std::size_t(3000001), kPackageSize - 1}) {
        SCOPED_TRACE(offset);
        std::string body;
        HttpStreamStart start;
        HttpStreamSink sink{[&](const HttpStreamStart& s) {
                                start = s;
                                return true;
                            },
                            [&](const char* data, std::size_t n) {
                                body.append(data, n);
                                return true;
                            }};
        HttpStreamOptions options;
        options.range_from = static_cast<std::int64_t>(offset);
        const HttpStreamResult r = HttpGetStreamed(nginx_->Url("client.zip"), options, sink);
        ASSERT_TRUE(r.complete) << r.error;
        EXPECT_EQ(r.status, 206);
        EXPECT_EQ(start.range_start, static_cast<std::int64_t>(offset));
        EXPECT_EQ(start.total_length, static_cast<std::int64_t>(kPackageSize));
        EXPECT_EQ(start.content_length, static_cast<std::int64_t>(kPackageSize - offset));
        EXPECT_TRUE(body == package_.substr(offset));
    }
}

TEST_F(HttpNginxTest, AResumedDownloadIsByteIdentical) {
    HttpStreamStart first;
    const HttpStreamResult broken = Download(2 << 20, first);
    EXPECT_FALSE(broken.complete);
    EXPECT_EQ(first.status, 206);
    const auto partial = std::filesystem::file_size(local_);
    ASSERT_GE(partial, std::uintmax_t(2) << 20);
    ASSERT_LT(partial, kPackageSize);

    HttpStreamStart second;
    const HttpStreamResult rest = Download(SIZE_MAX, second);
    ASSERT_TRUE(rest.complete) << rest.error;
    EXPECT_EQ(second.range_start, static_cast<std::int64_t>(partial));
    EXPECT_EQ(rest.received, static_cast<std::int64_t>(kPackageSize - partial));
    EXPECT_TRUE(ReadAll(local_) == package_);
}

TEST_F(HttpNginxTest, AFinishedFileAsksForARangeTheServerRefuses) {
    std::ofstream(local_, std::ios::binary) << package_;
    HttpStreamStart start;
    const HttpStreamResult r = Download(SIZE_MAX, start);
    EXPECT_TRUE(r.transport_ok) << r.error;
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.status, 416);
    EXPECT_EQ(start.total_length, static_cast<std::int64_t>(kPackageSize));
    EXPECT_TRUE(ReadAll(local_) == package_);  // nginx's error page must not be taken for data
}

}  // namespace
}  // namespace orlo::platform
