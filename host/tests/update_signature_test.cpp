// Update package signatures, versions and installs: minisign's own files,
// made by the minisign tool in each test, read and checked with libsodium.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "test_support.h"
#include "update/minisign.h"
#include "update/package_install.h"
#include "update/version.h"
#include "vault/base64.h"
#include "vault/unique_fd.h"

namespace zarel {
namespace {

using testing::TempDir;

// Checks a file's bytes through the verifier; gives the trusted comment.
std::string verifyFile(const std::filesystem::path& file, const MinisignPublicKey& key, const MinisignSignature& signature) {
  MinisignVerifier verifier(key, signature);
  verifier.update(testing::readFile(file));
  verifier.finish();
  return verifier.trustedComment();
}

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
    EXPECT_EQ(verifyFile(package, key, good), "version:1.0.13");

    const MinisignSignature foreign = parseMinisignSignature(sign(otherSec, package, "version:1.0.13", legacy));
    EXPECT_EQ(testing::errorOf([&] { verifyFile(package, key, foreign); }), kDifferentKey);

    MinisignSignature changedComment = good;
    changedComment.trustedComment = "version:9.9.9";
    EXPECT_EQ(testing::errorOf([&] { verifyFile(package, key, changedComment); }), kSignatureMismatch);

    std::string bytes = testing::readFile(package);
    bytes[150000] ^= 1;
    const std::filesystem::path flipped = dir_.path() / "flipped.bin";
    testing::writeFile(flipped, bytes);
    EXPECT_EQ(testing::errorOf([&] { verifyFile(flipped, key, good); }), kSignatureMismatch);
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
  EXPECT_EQ(verifyFile(package, parseMinisignPublicKey(keyOf(pub)), parseMinisignSignature(encodeBase64(crlf))),
            "version:1.0.13");
}

TEST_F(MinisignTest, InstallsOnlyBytesThatVerifyAndLeavesTheOldProgramOtherwise) {
  const auto [pub, sec] = makeKey("release");
  const MinisignPublicKey key = parseMinisignPublicKey(keyOf(pub));
  const std::filesystem::path folder = dir_.path() / "program";
  std::filesystem::create_directory(folder);
  const std::filesystem::path program = folder / "zarel";
  testing::writeFile(program, "old program");
  ::chmod(program.c_str(), 0750);
  const std::filesystem::path package = dir_.path() / "package.bin";
  const std::string newProgram = std::string(200000, 'n') + "new program";
  testing::writeFile(package, newProgram);

  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    const MinisignSignature signature = parseMinisignSignature(sign(sec, package, "version:1.0.13", legacy));
    std::string flipped = newProgram;
    flipped[100000] ^= 1;
    const std::vector<std::tuple<const char*, std::optional<std::string>, std::string>> refused = {
        {"a changed byte", flipped, kSignatureMismatch},
        {"a cut package", newProgram.substr(0, 1000), kSignatureMismatch},
        {"no package", std::nullopt, "No such file or directory (os error 2)"},
    };
    const auto before = testing::snapshotTree(folder);
    for (const auto& [name, bytes, error] : refused) {
      const std::filesystem::path offered = dir_.path() / "offered.bin";
      std::filesystem::remove(offered);
      if (bytes) testing::writeFile(offered, *bytes);
      MinisignVerifier verifier(key, signature);
      EXPECT_EQ(testing::errorOf([&] { installSignedPackage(offered, program, verifier); }), error) << name;
      // Not a byte of the old program changed, and no copy is left beside it.
      EXPECT_EQ(testing::snapshotTree(folder), before) << name;
      EXPECT_EQ(testing::permissionsOf(program), 0750u) << name;
    }
  }
  MinisignVerifier verifier(key, parseMinisignSignature(sign(sec, package, "version:1.0.13")));
  installSignedPackage(package, program, verifier);
  EXPECT_EQ(testing::readFile(program), newProgram);
  EXPECT_EQ(testing::permissionsOf(program), 0750u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// A package whose bytes change once they were read (here a pipe that gives
// other bytes to whoever opens it next): what lands is what was verified.
TEST_F(MinisignTest, TheInstalledBytesAreTheVerifiedBytes) {
  const auto [pub, sec] = makeKey("release");
  const std::string signedBytes = std::string(300000, 's') + "signed program";
  const std::filesystem::path signedFile = dir_.path() / "signed.bin";
  testing::writeFile(signedFile, signedBytes);
  MinisignVerifier verifier(parseMinisignPublicKey(keyOf(pub)), parseMinisignSignature(sign(sec, signedFile, "version:1.0.13")));
  const std::filesystem::path program = dir_.path() / "zarel";
  testing::writeFile(program, "old program");
  const std::filesystem::path package = dir_.path() / "package";
  ASSERT_EQ(::mkfifo(package.c_str(), 0600), 0);

  const auto writeAll = [](int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (put <= 0) return;
      at += static_cast<size_t>(put);
    }
  };
  // Whether some process has the pipe open for reading now.
  const auto opened = [&package](UniqueFd& fd) {
    fd = UniqueFd(::open(package.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return fd.valid();
  };
  std::atomic<bool> firstReaderGone{false};
  std::thread changer([&] {
    UniqueFd first(::open(package.c_str(), O_WRONLY | O_CLOEXEC));
    writeAll(first.get(), signedBytes);
    first.close();
    UniqueFd probe;
    for (int i = 0; i < 6000 && opened(probe); ++i) {
      probe.close();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The first reader is gone: the next one is given other bytes.
    firstReaderGone = true;
    UniqueFd next;
    for (int i = 0; i < 6000 && !opened(next); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::fcntl(next.get(), F_SETFL, 0);
    writeAll(next.get(), "evil program");
  });
  const std::string error = testing::errorOf([&] { installSignedPackage(package, program, verifier); });
  // A changer still waiting for a second reader is let go.
  for (int i = 0; i < 6000 && !firstReaderGone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  UniqueFd drain(::open(package.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  changer.join();
  EXPECT_EQ(error, "<no error>");
  const std::string installed = testing::readFile(program);
  EXPECT_TRUE(installed == signedBytes) << installed.size() << " bytes installed, starting " << installed.substr(0, 20);
}

}  // namespace
}  // namespace zarel
