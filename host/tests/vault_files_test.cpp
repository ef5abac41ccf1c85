#include "vault/vault_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::snapshotTree;
using testing::errorOf;
using testing::TempDir;
using testing::writeFile;

class VaultFilesTest : public ::testing::Test {
 protected:
  VaultFilesTest() : store_([this] { return appData_.path(); }), vault_(store_) {
    fs::create_directory(root());
    store_.setVaultRoot(root().string());
  }

  // The vault sits inside a private folder, so escapes out of it show up.
  fs::path root() const { return sandbox_.path() / "vault"; }

  TempDir appData_;
  TempDir sandbox_;
  KeyValueStore store_;
  VaultFiles vault_;
};

const std::vector<std::string>& badPaths() {
  static const std::vector<std::string> paths = {
      "notes/../x.md", "/x.md",          "\\x.md",      "C:x.md",
      "C:\\x.md",      "c:/x.md",        "\\\\server\\share\\x.md",
      "..",            "a/..\\..\\b.md", std::string("a\0b.md", 6),
  };
  return paths;
}

TEST_F(VaultFilesTest, EveryCommandRefusesBadPathsAndTouchesNothing) {
  writeFile(root() / "notes" / "keep.md", "kept");
  const std::string goodBase64 = "AAE=";
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> operations = {
      {"exists", [&](const std::string& p) { vault_.exists(p); }},
      {"mkdir", [&](const std::string& p) { vault_.mkdir(p); }},
      {"readText", [&](const std::string& p) { vault_.readText(p); }},
      {"writeText", [&](const std::string& p) { vault_.writeText(p, "x"); }},
      {"readBinaryBase64", [&](const std::string& p) { vault_.readBinaryBase64(p); }},
      {"writeBinaryBase64", [&](const std::string& p) { vault_.writeBinaryBase64(p, goodBase64); }},
      {"rename from", [&](const std::string& p) { vault_.rename(p, "notes/moved.md"); }},
      {"rename to", [&](const std::string& p) { vault_.rename("notes/keep.md", p); }},
      {"remove", [&](const std::string& p) { vault_.remove(p); }},
  };
  const auto rootBefore = snapshotTree(root());
  const auto parentBefore = snapshotTree(sandbox_.path());
  for (const auto& path : badPaths()) {
    for (const auto& [name, operation] : operations) {
      EXPECT_EQ(errorOf([&] { operation(path); }), "Invalid path") << name << " with " << path;
    }
  }
  EXPECT_EQ(snapshotTree(root()), rootBefore);
  EXPECT_EQ(snapshotTree(sandbox_.path()), parentBefore);
}

TEST_F(VaultFilesTest, PathShapeIsCheckedBeforeTheRootIsRead) {
  store_.setVaultRoot(std::nullopt);
  for (const auto& path : badPaths()) {
    EXPECT_EQ(errorOf([&] { vault_.readText(path); }), "Invalid path") << path;
  }
  EXPECT_EQ(errorOf([&] { vault_.readText("notes/a.md"); }), "Vault root not set");
  EXPECT_EQ(errorOf([&] { vault_.writeText("notes/a.md", "x"); }), "Vault root not set");
}

TEST_F(VaultFilesTest, AcceptedPathsResolveInsideTheRoot) {
  vault_.writeText("./notes/a.md", "dot");
  EXPECT_EQ(readFile(root() / "notes" / "a.md"), "dot");
  vault_.writeText("notes\\b.md", "backslash");
  EXPECT_EQ(readFile(root() / "notes" / "b.md"), "backslash");
  vault_.writeText("docs/new/a.md", "nested");
  EXPECT_TRUE(fs::is_directory(root() / "docs" / "new"));
  EXPECT_EQ(vault_.readText("docs/new/a.md"), "nested");
  EXPECT_EQ(vault_.resolve(""), root());
  EXPECT_TRUE(vault_.exists("docs"));
  EXPECT_FALSE(vault_.exists("docs/missing.md"));
}

TEST_F(VaultFilesTest, TextAndBinaryRoundTrip) {
  vault_.writeText("t.txt", "héllo ✓");
  EXPECT_EQ(vault_.readText("t.txt"), "héllo ✓");
  vault_.writeBinaryBase64("b.bin", "AP8Q");
  EXPECT_EQ(readFile(root() / "b.bin"), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(vault_.readBinaryBase64("b.bin"), "AP8Q");
  vault_.writeBinaryBase64("empty.bin", "");
  EXPECT_EQ(vault_.readBinaryBase64("empty.bin"), "");
}

TEST_F(VaultFilesTest, ReadErrorsCarryTheSystemText) {
  writeFile(root() / "bad.txt", "\xff\xfe");
  EXPECT_EQ(errorOf([&] { vault_.readText("bad.txt"); }), "stream did not contain valid UTF-8");
  EXPECT_NE(errorOf([&] { vault_.readText("missing.txt"); }).find("No such file or directory"),
            std::string::npos);
}

TEST_F(VaultFilesTest, BadBase64WritesNothing) {
  writeFile(root() / "b.bin", "old");
  for (const char* text : {"AAE", "AAF=", "AA==AA==", "AA E=", "AAE=\n", "A@E="}) {
    EXPECT_NE(errorOf([&] { vault_.writeBinaryBase64("b.bin", text); }), "<no error>") << text;
    EXPECT_NE(errorOf([&] { vault_.writeBinaryBase64("new/c.bin", text); }), "<no error>") << text;
  }
  EXPECT_EQ(readFile(root() / "b.bin"), "old");
  EXPECT_FALSE(fs::exists(root() / "new" / "c.bin"));
}

TEST_F(VaultFilesTest, RenameMovesAndReplaces) {
  writeFile(root() / "a.md", "A");
  writeFile(root() / "b.md", "B");
  vault_.rename("a.md", "b.md");
  EXPECT_EQ(readFile(root() / "b.md"), "A");
  EXPECT_FALSE(fs::exists(root() / "a.md"));
  vault_.rename("b.md", "deep/er/c.md");
  EXPECT_EQ(readFile(root() / "deep" / "er" / "c.md"), "A");
  EXPECT_NE(errorOf([&] { vault_.rename("gone.md", "x.md"); }).find("No such file"),
            std::string::npos);
}

TEST_F(VaultFilesTest, DeletePrunesEmptiedParentsButNeverTheRoot) {
  writeFile(root() / "a" / "b" / "c.md", "x");
  vault_.remove("a/b/c.md");
  EXPECT_FALSE(fs::exists(root() / "a"));
  EXPECT_TRUE(fs::is_directory(root()));

  writeFile(root() / "a" / "b" / "c.md", "x");
  writeFile(root() / "a" / "sibling.md", "y");
  vault_.remove("a/b/c.md");
  EXPECT_FALSE(fs::exists(root() / "a" / "b"));
  EXPECT_TRUE(fs::exists(root() / "a" / "sibling.md"));

  writeFile(root() / "tree" / "x" / "y.md", "z");
  vault_.remove("tree");
  EXPECT_FALSE(fs::exists(root() / "tree"));
  EXPECT_TRUE(fs::is_directory(root()));
}

TEST_F(VaultFilesTest, DeleteOfNothingSucceedsAndTheRootCannotBeDeleted) {
  EXPECT_NO_THROW(vault_.remove("not/there.md"));
  writeFile(root() / "keep.md", "k");
  for (const char* rootName : {"", ".", "./", "./."}) {
    EXPECT_EQ(errorOf([&] { vault_.remove(rootName); }), "Invalid path") << rootName;
  }
  EXPECT_EQ(readFile(root() / "keep.md"), "k");
}

TEST_F(VaultFilesTest, TrailingSlashOnTheStoredRootStillStopsPruning) {
  store_.setVaultRoot(root().string() + "/");
  writeFile(root() / "only.md", "x");
  vault_.remove("only.md");
  EXPECT_TRUE(fs::is_directory(root()));
}

}  // namespace
}  // namespace zarel
