// Update package signatures and versions: minisign's own files, made by the
// minisign tool in each test, read and checked with libsodium.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"
#include "update/minisign.h"
#include "update/version.h"
#include "vault/base64.h"

namespace zarel {
namespace {

using testing::TempDir;

TEST(UpdateVersion, ComparesByPrecedenceAndRefusesWhatIsNoVersion) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"1.0.12", "1.0.12", 0},  {"1.0.13", "1.0.12", 1},       {"1.0.9", "1.0.12", -1},
      {"2.0.0", "1.99.99", 1},  {"1.0.12-beta", "1.0.12", -1}, {"1.0.12-alpha.2", "1.0.12-alpha.10", -1},
      {"1.0.12-rc.1", "1.0.12-beta.9", 1}, {"1.0.12-1", "1.0.12-a", -1}, {"1.0.12+build.7", "1.0.12", 0},
  };
  for (const auto& [a, b, expected] : cases) {
    const auto left = parseVersion(a);
    const auto right = parseVersion(b);
    ASSERT_TRUE(left && right) << a << " " << b;
    const int order = compareVersions(*left, *right);
    EXPECT_EQ((order > 0) - (order < 0), expected) << a << " vs " << b;
  }
  for (const char* bad : {"", "1.0", "v1.0.12", "1.0.x", "1.0.12.3", "01.0.12", "1.0.12-", "1.0.-1"}) {
    EXPECT_FALSE(parseVersion(bad)) << bad;
  }
}

class MinisignTest : public ::testing::Test {
 protected:
  // A key pair of the minisign tool, without a password.
  std::pair<std::string, std::string> makeKey(const std::string& name) {
    const std::string pub = (dir_.path() / (name + ".pub")).string();
    const std::string sec = (dir_.path() / (name + ".sec")).string();
    run("minisign -G -W -p '" + pub + "' -s '" + sec + "' > /dev/null");
    return {pub, sec};
  }

  // The signature file of `file` under `secretKey`, in the base64 form a release record carries.
  std::string sign(const std::string& secretKey, const std::filesystem::path& file, const std::string& comment,
                   bool legacy = false) {
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secretKey + "' -m '" + file.string() + "' -t '" +
        comment + "' > /dev/null");
    return encodeBase64(testing::readFile(file.string() + ".minisig"));
  }

  static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  std::string keyOf(const std::string& publicKeyFile) { return encodeBase64(testing::readFile(publicKeyFile)); }

  TempDir dir_;
};

TEST_F(MinisignTest, AcceptsTheRightKeyAndRefusesAnotherKeyAFlippedByteAndAChangedComment) {
  const auto [pub, sec] = makeKey("release");
  const auto [otherPub, otherSec] = makeKey("other");
  const std::filesystem::path package = dir_.path() / "package.bin";
  testing::writeFile(package, std::string(300000, 'z') + "end");
  const MinisignPublicKey key = parseMinisignPublicKey(keyOf(pub));

  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    const MinisignSignature good = parseMinisignSignature(sign(sec, package, "version:1.0.13", legacy));
    EXPECT_EQ(good.prehashed, !legacy);
    EXPECT_EQ(verifyMinisignFile(package, key, good), "version:1.0.13");

    const MinisignSignature foreign = parseMinisignSignature(sign(otherSec, package, "version:1.0.13", legacy));
    EXPECT_EQ(testing::errorOf([&] { verifyMinisignFile(package, key, foreign); }), kDifferentKey);

    MinisignSignature changedComment = good;
    changedComment.trustedComment = "version:9.9.9";
    EXPECT_EQ(testing::errorOf([&] { verifyMinisignFile(package, key, changedComment); }), kSignatureMismatch);

    std::string bytes = testing::readFile(package);
    bytes[150000] ^= 1;
    const std::filesystem::path flipped = dir_.path() / "flipped.bin";
    testing::writeFile(flipped, bytes);
    EXPECT_EQ(testing::errorOf([&] { verifyMinisignFile(flipped, key, good); }), kSignatureMismatch);
  }
}

TEST_F(MinisignTest, RefusesMalformedKeysAndSignatures) {
  const auto [pub, sec] = makeKey("release");
  const std::filesystem::path package = dir_.path() / "package.bin";
  testing::writeFile(package, "bytes");
  const std::string file = decodeBase64Strict(sign(sec, package, "version:1.0.13"));
  const std::vector<std::string> badSignatures = {
      "",
      "not base64 at all!",
      encodeBase64("just one line\n"),
      encodeBase64(file.substr(0, file.rfind('\n', file.size() - 2))),
      encodeBase64("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"),
      encodeBase64("comment: x\n" + file.substr(file.find('\n') + 1)),
  };
  for (const std::string& bad : badSignatures) {
    EXPECT_EQ(testing::errorOf([&] { parseMinisignSignature(bad); }), kInvalidMinisignEncoding) << bad;
  }
  for (const std::string& bad : {std::string(), encodeBase64("untrusted comment: x\nRWQ=\n"), std::string("@@@@")}) {
    EXPECT_EQ(testing::errorOf([&] { parseMinisignPublicKey(bad); }), kInvalidMinisignEncoding) << bad;
  }
  // A signature file with Windows line ends still reads.
  std::string crlf;
  for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(verifyMinisignFile(package, parseMinisignPublicKey(keyOf(pub)), parseMinisignSignature(encodeBase64(crlf))),
            "version:1.0.13");
}

}  // namespace
}  // namespace zarel
