#include "s3/upload_naming.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace zarel {
namespace {

// 2025-03-07 10:00:00 UTC plus a chosen number of nanoseconds.
std::chrono::system_clock::time_point at(long long nanos) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(1741341600) +
                                                                      std::chrono::nanoseconds(nanos)));
}

class UploadKey : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(UploadKey, PrefixDateIdAndExtension) {
  EXPECT_EQ(generateUploadKey(std::nullopt, "shot.png", at(0)), "uploads/2025/03/07/abcdefgh.png");
  EXPECT_EQ(generateUploadKey(" /img/notes/ ", "archive.tar.gz", at(35)), "img/notes/2025/03/07/9abcdefg.gz");
  EXPECT_EQ(generateUploadKey("   ", "README", at(0)), "uploads/2025/03/07/abcdefgh.bin");
  EXPECT_EQ(generateUploadKey(std::nullopt, ".bashrc", at(0)), "uploads/2025/03/07/abcdefgh.bin");
  EXPECT_EQ(generateUploadKey(std::nullopt, "a.b/noext", at(0)), "uploads/2025/03/07/abcdefgh.bin");
}

TEST_F(UploadKey, DateIsLocal) {
  setenv("TZ", "CST-8", 1);
  tzset();
  // 2025-03-07 20:00 UTC is already 8 March in Shanghai.
  EXPECT_EQ(generateUploadKey(std::nullopt, "x.png", at(10LL * 3600 * 1'000'000'000)).substr(0, 19),
            "uploads/2025/03/08/");
}

TEST(PublicObjectUrl, ProfileUrlOrEndpointDerived) {
  struct Case {
    std::optional<std::string> publicUrl;
    const char* endpoint;
    const char* expected;
  };
  const Case cases[] = {
      {" https://cdn.example.com/// ", "http://127.0.0.1:9000", "https://cdn.example.com/a b/c.png"},
      {"  ", "http://127.0.0.1:9000", "http://127.0.0.1:9000/bkt/a b/c.png"},
      {std::nullopt, "http://localhost:9000", "http://localhost:9000/bkt/a b/c.png"},
      {std::nullopt, "http://[::1]:9000", "http://[::1]:9000/bkt/a b/c.png"},
      {std::nullopt, "https://s3.oss-cn-hangzhou.aliyuncs.com",
       "https://bkt.oss-cn-hangzhou.aliyuncs.com/a b/c.png"},
      {std::nullopt, "https://s3.eu-west-1.amazonaws.com",
       "https://bkt.s3.eu-west-1.amazonaws.com/a b/c.png"},
      {std::nullopt, "minio.local/", "minio.local/bkt/a b/c.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(publicObjectUrl(c.publicUrl, c.endpoint, "bkt", "a b/c.png"), c.expected) << c.endpoint;
  }
}

}  // namespace
}  // namespace zarel
