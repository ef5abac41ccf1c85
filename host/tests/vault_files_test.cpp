/*
 * Runs VaultFiles against a real folder in a temporary directory and then looks at the disk with
 * plain filesystem calls, so the results do not depend on the code under test. The fixture hands
 * the vault root over through a KeyValueStore, which lets a test clear or change the root and see
 * the next call follow it. Refusals are checked by their error text and, where nothing may change,
 * by comparing tree snapshots taken before and after. A second fixture adds links that lead out of
 * the vault, to separate acting on a link from reaching through it.
 */
#include "vault/vault_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
  // The store keeps a callback that reads appData_ through this, so the fixture must not be copied
  // or moved while store_ is in use.
  VaultFilesTest() : store_([this] { return appData_.path(); }), vault_(store_) {
    // The root has to exist before the first write, because VaultFiles refuses to create a missing
    // vault folder itself.
    fs::create_directory(root());
    store_.setVaultRoot(root().string());
  }

  // The vault sits inside a private folder, so escapes out of it show up.
  fs::path root() const { return sandbox_.path() / "vault"; }

  // The order of these members matters: store_ reads appData_ and vault_ is built from store_, so
  // each must be constructed before its user and destroyed after it.
  TempDir appData_;
  TempDir sandbox_;
  KeyValueStore store_;
  VaultFiles vault_;
};

// Paths that must be refused on their form alone. "notes/../x.md" would stay inside the vault and
// is still refused, since any parent step is. Drive letters and backslash roots count as absolute
// on each platform, and the last entry needs its explicit length of 6 to keep the zero byte in the
// middle.
const std::vector<std::string>& badPaths() {
  static const std::vector<std::string> paths = {
      "notes/../x.md", "/x.md",          "\\x.md",      "C:x.md",
      "C:\\x.md",      "c:/x.md",        "\\\\server\\share\\x.md",
      "..",            "a/..\\..\\b.md", std::string("a\0b.md", 6),
  };
  return paths;
}

TEST_F(VaultFilesTest, EveryCommandRefusesBadPathsAndTouchesNothing) {
  // Gives "rename to" an existing source, so its failure can only come from the bad target.
  writeFile(root() / "notes" / "keep.md", "kept");
  // Valid base64 for the bytes 00 01, so that a refused write is due to the path and not to the
  // data.
  const std::string goodBase64 = "AAE=";
  // Each operation takes the bad path as its argument; rename appears twice because both of its
  // paths have to be checked.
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
  // The root's own snapshot would miss a file written beside the vault, which is where
  // "notes/../../x" style escapes would land.
  const auto parentBefore = snapshotTree(sandbox_.path());
  for (const auto& path : badPaths()) {
    for (const auto& [name, operation] : operations) {
      EXPECT_EQ(errorOf([&] { operation(path); }), "Invalid path") << name << " with " << path;
    }
  }
  EXPECT_EQ(snapshotTree(root()), rootBefore);
  EXPECT_EQ(snapshotTree(sandbox_.path()), parentBefore);
}

// The form of a path is judged first: with no root stored, a bad path still reports "Invalid
// path". The two well-formed paths at the end show that the root really is unset.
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
  // A backslash is a separator here. Taken literally on a POSIX system, it would make one file
  // called "notes\b.md" directly in the root.
  vault_.writeText("notes\\b.md", "backslash");
  EXPECT_EQ(readFile(root() / "notes" / "b.md"), "backslash");
  vault_.writeText("docs/new/a.md", "nested");
  EXPECT_TRUE(fs::is_directory(root() / "docs" / "new"));
  EXPECT_EQ(vault_.readText("docs/new/a.md"), "nested");
  // The empty path names the root itself, which may be queried but not written, renamed or
  // removed.
  EXPECT_TRUE(vault_.exists(""));
  EXPECT_TRUE(vault_.exists("docs"));
  EXPECT_FALSE(vault_.exists("docs/missing.md"));
  // 255 bytes is the usual limit for one file name on Linux. A write that went through a temporary
  // file named after the target plus a suffix would exceed it and fail here.
  const std::string longest = "docs/" + std::string(255, 'l');
  vault_.writeText(longest, "long");
  EXPECT_EQ(vault_.readText(longest), "long");
}

TEST_F(VaultFilesTest, TextAndBinaryRoundTrip) {
  vault_.writeText("t.txt", "héllo ✓");
  EXPECT_EQ(vault_.readText("t.txt"), "héllo ✓");
  // "AP8Q" stands for the 24 bits 00 ff 10: a zero byte, a byte that is not valid UTF-8 and a
  // control byte. The expected string needs its length of 3, or it would end at the first zero.
  vault_.writeBinaryBase64("b.bin", "AP8Q");
  EXPECT_EQ(readFile(root() / "b.bin"), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(vault_.readBinaryBase64("b.bin"), "AP8Q");
  // Empty base64 is valid and produces an empty file, not an error.
  vault_.writeBinaryBase64("empty.bin", "");
  EXPECT_EQ(vault_.readBinaryBase64("empty.bin"), "");
}

TEST_F(VaultFilesTest, ReadErrorsCarryTheSystemText) {
  // The byte ff cannot occur in UTF-8, so reading it as text must fail instead of returning
  // altered text.
  writeFile(root() / "bad.txt", "\xff\xfe");
  EXPECT_EQ(errorOf([&] { vault_.readText("bad.txt"); }), "stream did not contain valid UTF-8");
  EXPECT_NE(errorOf([&] { vault_.readText("missing.txt"); }).find("No such file or directory"),
            std::string::npos);
}

TEST_F(VaultFilesTest, BadBase64WritesNothing) {
  writeFile(root() / "b.bin", "old");
  // In order: padding missing, unused low bits not zero (F is 000101, while E in "AAE=" is
  // 000100), data after padding, a space, a line break, and a character outside the alphabet.
  for (const char* text : {"AAE", "AAF=", "AA==AA==", "AA E=", "AAE=\n", "A@E="}) {
    EXPECT_NE(errorOf([&] { vault_.writeBinaryBase64("b.bin", text); }), "<no error>") << text;
    // The same bad text aimed at a new folder: only the absence of c.bin is checked below, not
    // that of the folder.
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
  // Missing target folders are created on the way, here both "deep" and "er".
  vault_.rename("b.md", "deep/er/c.md");
  EXPECT_EQ(readFile(root() / "deep" / "er" / "c.md"), "A");
  EXPECT_NE(errorOf([&] { vault_.rename("gone.md", "x.md"); }).find("No such file"),
            std::string::npos);
}

TEST_F(VaultFilesTest, DeletePrunesEmptiedParentsButNeverTheRoot) {
  writeFile(root() / "a" / "b" / "c.md", "x");
  // Removing the only file empties "b", and removing "b" empties "a", so both go. The root is now
  // empty too and must stay.
  vault_.remove("a/b/c.md");
  EXPECT_FALSE(fs::exists(root() / "a"));
  EXPECT_TRUE(fs::is_directory(root()));

  writeFile(root() / "a" / "b" / "c.md", "x");
  writeFile(root() / "a" / "sibling.md", "y");
  // The sibling keeps "a" from being empty, so pruning stops after "b".
  vault_.remove("a/b/c.md");
  EXPECT_FALSE(fs::exists(root() / "a" / "b"));
  EXPECT_TRUE(fs::exists(root() / "a" / "sibling.md"));

  writeFile(root() / "tree" / "x" / "y.md", "z");
  // A folder that is not empty is removed with all it holds.
  vault_.remove("tree");
  EXPECT_FALSE(fs::exists(root() / "tree"));
  EXPECT_TRUE(fs::is_directory(root()));
}

// Deleting is repeatable: a missing file, or a missing folder above it, already counts as the
// wanted result.
TEST_F(VaultFilesTest, DeleteOfNothingSucceeds) {
  EXPECT_NO_THROW(vault_.remove("not/there.md"));
  EXPECT_NO_THROW(vault_.remove("missing.md"));
}

// The stored root ends in a slash, yet names the same folder. Pruning that compared the two
// spellings as text would not recognise the root and would delete it once its only file is gone.
TEST_F(VaultFilesTest, TrailingSlashOnTheStoredRootStillStopsPruning) {
  store_.setVaultRoot(root().string() + "/");
  writeFile(root() / "only.md", "x");
  vault_.remove("only.md");
  EXPECT_TRUE(fs::is_directory(root()));
}


// A vault whose "docs" folder and "leaf.md" are links to things outside it.
class VaultLinksTest : public VaultFilesTest {
 protected:
  // Runs after the base constructor, so the root already exists. The link targets are in a sibling
  // folder of the vault, inside the same sandbox.
  VaultLinksTest() {
    writeFile(outside() / "secret.md", "outside the vault");
    fs::create_directory_symlink(outside(), root() / "docs");
    fs::create_symlink(outside() / "secret.md", root() / "leaf.md");
    writeFile(root() / "inside.md", "inside");
  }
  fs::path outside() const { return sandbox_.path() / "outside"; }
};

// "Through" means that a folder on the way is a link, "of" that the last name is one. Reads refuse
// both. Writing, renaming or removing a link by its own name is allowed and covered by the next
// test.
TEST_F(VaultLinksTest, NoOperationReachesThroughALinkOutOfTheVault) {
  const auto outsideBefore = snapshotTree(outside());
  const std::vector<std::pair<std::string, std::function<void()>>> refused = {
      {"readText through", [&] { vault_.readText("docs/secret.md"); }},
      {"readText of", [&] { vault_.readText("leaf.md"); }},
      {"readBinaryBase64 through", [&] { vault_.readBinaryBase64("docs/secret.md"); }},
      {"readBinaryBase64 of", [&] { vault_.readBinaryBase64("leaf.md"); }},
      {"openForReading of", [&] { vault_.openForReading("leaf.md"); }},
      {"writeText through", [&] { vault_.writeText("docs/new.md", "x"); }},
      {"writeBinaryBase64 through", [&] { vault_.writeBinaryBase64("docs/secret.md", "AA=="); }},
      {"mkdir through", [&] { vault_.mkdir("docs/sub"); }},
      {"rename out of", [&] { vault_.rename("docs/secret.md", "taken.md"); }},
      {"rename into", [&] { vault_.rename("inside.md", "docs/inside.md"); }},
      {"remove through", [&] { vault_.remove("docs/secret.md"); }},
  };
  for (const auto& [name, operation] : refused) {
    EXPECT_NE(errorOf(operation).find("Too many levels of symbolic links"), std::string::npos) << name;
  }
  // Unlike the other operations, exists answers false here and does not throw.
  EXPECT_FALSE(vault_.exists("docs/secret.md"));
  EXPECT_EQ(snapshotTree(outside()), outsideBefore);
  EXPECT_EQ(readFile(root() / "inside.md"), "inside");
  EXPECT_TRUE(fs::is_symlink(root() / "docs"));
}

TEST_F(VaultLinksTest, ALinkItselfIsReplacedRenamedOrDeletedNeverWhatItPointsTo) {
  EXPECT_TRUE(vault_.exists("leaf.md"));
  // The write replaces the directory entry, so the link becomes a regular file and the linked file
  // keeps its text, which is checked further down.
  vault_.writeText("leaf.md", "written in the vault");
  EXPECT_FALSE(fs::is_symlink(root() / "leaf.md"));
  EXPECT_EQ(readFile(root() / "leaf.md"), "written in the vault");

  vault_.rename("docs", "moved/docs");
  EXPECT_TRUE(fs::is_symlink(root() / "moved" / "docs"));
  // Deleting the link (also as the last entry of its folder) removes the
  // link and the folder it left empty, never the folder it leads to.
  vault_.remove("moved/docs");
  // symlink_status does not follow links, so a link left behind would still count as existing,
  // even a dangling one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "moved")));
  EXPECT_EQ(readFile(outside() / "secret.md"), "outside the vault");

  // A folder tree holding links is deleted without following them.
  fs::create_directories(root() / "tree" / "sub");
  // The link is two levels down, so the recursive delete meets it while walking and must unlink it
  // rather than descend into it.
  fs::create_directory_symlink(outside(), root() / "tree" / "sub" / "out");
  fs::create_symlink(outside() / "secret.md", root() / "tree" / "file.md");
  vault_.remove("tree");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "tree")));
  EXPECT_EQ(readFile(outside() / "secret.md"), "outside the vault");
}

TEST_F(VaultFilesTest, PathsNamingTheRootAreNeverWrittenRenamedOrDeleted) {
  writeFile(root() / "keep.md", "k");
  const auto before = snapshotTree(sandbox_.path());
  // All four spellings come down to the root folder. Changing it is refused, while exists and
  // mkdir succeed because the folder is already there.
  for (const char* rootName : {"", ".", "./", "./."}) {
    EXPECT_EQ(errorOf([&] { vault_.writeText(rootName, "x"); }), "Invalid path") << rootName;
    EXPECT_EQ(errorOf([&] { vault_.writeBinaryBase64(rootName, "AA=="); }), "Invalid path") << rootName;
    EXPECT_EQ(errorOf([&] { vault_.rename(rootName, "elsewhere"); }), "Invalid path") << rootName;
    EXPECT_EQ(errorOf([&] { vault_.rename("keep.md", rootName); }), "Invalid path") << rootName;
    EXPECT_EQ(errorOf([&] { vault_.remove(rootName); }), "Invalid path") << rootName;
    EXPECT_TRUE(vault_.exists(rootName)) << rootName;
    EXPECT_NO_THROW(vault_.mkdir(rootName)) << rootName;
  }
  EXPECT_EQ(snapshotTree(sandbox_.path()), before);
}

// Writing, mkdir and rename create missing parent folders, but that must stop below the root.
// Otherwise a write to a vanished vault would quietly start an empty one in its place.
TEST_F(VaultFilesTest, AVaultFolderThatIsGoneIsNeverCreatedAgain) {
  fs::remove_all(root());
  for (const auto& operation : std::vector<std::function<void()>>{
           [&] { vault_.writeText("a.md", "x"); }, [&] { vault_.writeText("docs/a.md", "x"); },
           [&] { vault_.mkdir("docs"); }, [&] { vault_.rename("a.md", "b/c.md"); }}) {
    EXPECT_NE(errorOf(operation).find("No such file or directory"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(VaultFilesTest, ARelativeRootIsRefused) {
  EXPECT_EQ(errorOf([] { VaultFiles::checkRootPath("vault"); }), "Vault root must be an absolute path");
  EXPECT_EQ(errorOf([] { VaultFiles::checkRootPath("./vault"); }), "Vault root must be an absolute path");
  EXPECT_NO_THROW(VaultFiles::checkRootPath("/home/me/vault"));
  // The store accepts a relative root without complaint; the refusal comes when an operation uses
  // it.
  store_.setVaultRoot("relative/vault");
  EXPECT_EQ(errorOf([&] { vault_.readText("a.md"); }), "Vault root must be an absolute path");
  EXPECT_EQ(errorOf([&] { vault_.writeText("a.md", "x"); }), "Vault root must be an absolute path");
}

TEST_F(VaultFilesTest, OnlyRegularFilesAreRead) {
  // Opening a FIFO for reading would wait for a writer: it is refused at once.
  ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(errorOf([&] { vault_.readText("pipe"); }), "Not a regular file");
  EXPECT_EQ(errorOf([&] { vault_.readBinaryBase64("pipe"); }), "Not a regular file");
  // exists does not look at the kind of file, so it says yes to something the read methods refuse.
  EXPECT_TRUE(vault_.exists("pipe"));
  fs::create_directory(root() / "folder");
  EXPECT_NE(errorOf([&] { vault_.readText("folder"); }).find("Is a directory"), std::string::npos);
}

}  // namespace
}  // namespace zarel
