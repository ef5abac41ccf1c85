/*
 * Checks how object keys and public addresses for uploads are built. Time and id are passed in, so
 * the expected keys are fixed texts, while the id generator is tested by its form and by the
 * absence of repeats. Key tests share a fixture that fixes the time zone, since the date folder
 * depends on it.
 */
#include "s3/upload_naming.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>

namespace zarel {
namespace {

// 2025-03-07 10:00:00 UTC plus a number of hours.
std::chrono::system_clock::time_point at(int hours) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1741341600) + std::chrono::hours(hours));
}

class UploadKey : public ::testing::Test {
 protected:
  void SetUp() override {
    // The date in a key is local, so the zone is set before each test; tzset makes the C library
    // take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Slashes and spaces around a prefix are dropped, and a blank prefix counts as none. The extension
// is what follows the last dot of the file name: a leading dot or a dot in a folder name does not
// count, and "bin" stands in.
TEST_F(UploadKey, PrefixDateIdAndExtension) {
  EXPECT_EQ(generateUploadKey(std::nullopt, "shot.png", at(0), "k3x9q2m7"), "uploads/2025/03/07/k3x9q2m7.png");
  EXPECT_EQ(generateUploadKey(" /img/notes/ ", "archive.tar.gz", at(0), "id"), "img/notes/2025/03/07/id.gz");
  EXPECT_EQ(generateUploadKey("   ", "README", at(0), "id"), "uploads/2025/03/07/id.bin");
  EXPECT_EQ(generateUploadKey(std::nullopt, ".bashrc", at(0), "id"), "uploads/2025/03/07/id.bin");
  EXPECT_EQ(generateUploadKey(std::nullopt, "a.b/noext", at(0), "id"), "uploads/2025/03/07/id.bin");
}

TEST_F(UploadKey, DateIsLocal) {
  // POSIX signs run backwards: "CST-8" is eight hours ahead of UTC, so 20:00 becomes 04:00 the
  // next day.
  setenv("TZ", "CST-8", 1);
  tzset();
  // 2025-03-07 20:00 UTC is already 8 March in Shanghai.
  EXPECT_EQ(generateUploadKey(std::nullopt, "x.png", at(10), "id"), "uploads/2025/03/08/id.png");
}

// Ids taken from the clock repeated after 36 uploads; these must not repeat
// in any number a user could reach.
TEST(RandomUploadId, EightCharactersThatDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 2'000; ++i) {
    const std::string id = randomUploadId();
    ASSERT_TRUE(std::regex_match(id, std::regex("[a-z0-9]{8}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2'000u);
}

TEST(PublicObjectUrl, ProfileUrlOrEndpointDerived) {
  struct Case {
    std::optional<std::string> publicUrl;
    const char* endpoint;
    const char* expected;
  };
  // A blank public address falls back to the endpoint. Local and unknown hosts take the bucket as
  // a path segment, the two cloud hosts take it as a subdomain, and spaces in the key stay
  // unencoded.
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
