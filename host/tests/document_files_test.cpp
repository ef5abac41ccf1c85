/*
 * Checks how document bodies are kept as one .md file per id in a documents folder under the
 * app-data folder. The fixture hands the store a callback that names a folder not yet on disk, so
 * the first call, even a read, has to create it. The tests then compare what the store returns
 * with the files themselves. A missing document, an empty one and an unreadable one must stay
 * three distinct results, and a refused id must leave the disk as it was.
 */
#include "documents/document_files.h"

#include <gtest/gtest.h>

#include "main/app_identity.h"
#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::snapshotTree;
using testing::errorOf;
using testing::TempDir;
using testing::writeFile;

class DocumentFilesTest : public ::testing::Test {
 protected:
  // The app-data folder does not exist yet: the first call creates it.
  fs::path appData() const { return sandbox_.path() / "data" / "app.zarel.desktop"; }
  fs::path folder() const { return appData() / "documents"; }

  // Declared before documents_, whose callback reads it, so it is built first and destroyed last.
  TempDir sandbox_;
  DocumentFiles documents_{[this] { return appData(); }};
};

TEST_F(DocumentFilesTest, SaveGetDeleteRoundTrip) {
  EXPECT_EQ(documents_.get("doc-1"), std::nullopt);
  EXPECT_TRUE(fs::is_directory(folder()));

  documents_.save("doc-1", "# Title\nhéllo");
  EXPECT_EQ(documents_.get("doc-1"), "# Title\nhéllo");
  EXPECT_EQ(readFile(folder() / "doc-1.md"), "# Title\nhéllo");
  // An empty body is still a saved document: get returns an empty string here, and nothing only
  // after the removal below.
  documents_.save("doc-1", "");
  EXPECT_EQ(documents_.get("doc-1"), "");

  documents_.remove("doc-1");
  EXPECT_EQ(documents_.get("doc-1"), std::nullopt);
  EXPECT_FALSE(fs::exists(folder() / "doc-1.md"));
  // Removing a document that is already gone is not an error.
  EXPECT_NO_THROW(documents_.remove("doc-1"));
  // Only the document file itself ever lands in the folder.
  EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(DocumentFilesTest, CopyReplacesTheTargetAndAMissingSourceGivesAnEmptyOne) {
  documents_.save("source", "body");
  documents_.save("target", "old target");
  documents_.copy("source", "target");
  EXPECT_EQ(documents_.get("target"), "body");
  EXPECT_EQ(documents_.get("source"), "body");

  // The old body of the target is overwritten even though the source has no file, and the source
  // is not created on the way.
  documents_.copy("never-saved", "target");
  EXPECT_EQ(documents_.get("target"), "");
  EXPECT_EQ(documents_.get("never-saved"), std::nullopt);

  // Copying onto itself must keep the body, which would be lost if the target were emptied before
  // the source was read.
  documents_.copy("source", "source");
  EXPECT_EQ(documents_.get("source"), "body");
}

TEST_F(DocumentFilesTest, ReadFailuresAreErrorsNotMissingDocuments) {
  // A lone E9 byte is é in Latin-1 but an incomplete sequence in UTF-8.
  writeFile(folder() / "latin1.md", "caf\xE9");
  EXPECT_EQ(errorOf([&] { documents_.get("latin1"); }), "stream did not contain valid UTF-8");
  // A directory in the place of the document file exists but cannot be read, so it must not pass
  // for a missing document.
  fs::create_directories(folder() / "folder.md");
  EXPECT_NE(errorOf([&] { documents_.get("folder"); }).find("os error"), std::string::npos);
}

TEST_F(DocumentFilesTest, IdsThatCouldLeaveTheFolderAreRefusedAndNothingIsTouched) {
  writeFile(sandbox_.path() / "outside.md", "outside");
  writeFile(folder() / "keep.md", "kept");
  // Taken over the whole sandbox, not just the documents folder, so a write to outside.md would
  // show up too.
  const auto before = snapshotTree(sandbox_.path());
  // The last id needs its explicit length of 3, since a plain literal would end at the NUL and
  // become the valid id "a".
  const std::vector<std::string> badIds = {
      "", ".", "..", "../outside", "a/b", "/tmp/x", "..\\outside", "a\\b", std::string("a\0b", 3),
  };
  for (const auto& id : badIds) {
    EXPECT_FALSE(DocumentFiles::isValidId(id)) << id;
    EXPECT_EQ(errorOf([&] { documents_.save(id, "x"); }), "Invalid document id") << id;
    EXPECT_EQ(errorOf([&] { documents_.get(id); }), "Invalid document id") << id;
    EXPECT_EQ(errorOf([&] { documents_.remove(id); }), "Invalid document id") << id;
    EXPECT_EQ(errorOf([&] { documents_.copy(id, "keep"); }), "Invalid document id") << id;
    // The source is valid here, so the target id has to be checked on its own.
    EXPECT_EQ(errorOf([&] { documents_.copy("keep", id); }), "Invalid document id") << id;
  }
  EXPECT_EQ(snapshotTree(sandbox_.path()), before);
  // Dots are refused only as the whole names "." and ".."; three dots, or a dot beside other
  // characters, make an ordinary file name.
  for (const std::string id : {"...", ".hidden", "a.b", "Ünïcode id", "a b"}) {
    EXPECT_TRUE(DocumentFiles::isValidId(id)) << id;
  }
}

TEST_F(DocumentFilesTest, BodiesAndTheirFolderArePrivateToTheirOwner) {
  documents_.save("doc", "private words");
  documents_.copy("doc", "copy");
  // A missing source also creates a file, which needs the same mode as one with a body.
  documents_.copy("none", "empty");
  EXPECT_EQ(testing::permissionsOf(folder()), 0700u);
  for (const char* name : {"doc.md", "copy.md", "empty.md"}) {
    EXPECT_EQ(testing::permissionsOf(folder() / name), 0600u) << name;
  }
}

TEST(PrivateFolder, IsCreatedClosedAndAnOpenOneIsClosed) {
  TempDir sandbox;
  const fs::path fresh = sandbox.path() / "parent" / "fresh";
  createPrivateFolder(fresh);
  EXPECT_EQ(testing::permissionsOf(fresh), 0700u);

  const fs::path open = sandbox.path() / "open";
  fs::create_directory(open);
  // These bits make 0755, so the call must take rights away from an existing folder.
  fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  createPrivateFolder(open);
  EXPECT_EQ(testing::permissionsOf(open), 0700u);

  writeFile(sandbox.path() / "file", "not a folder");
  EXPECT_NE(errorOf([&] { createPrivateFolder(sandbox.path() / "file"); }).find("os error"), std::string::npos);
}

TEST_F(DocumentFilesTest, AnUnusableAppDataFolderIsReported) {
  // With a plain file named data, the app-data folder below it cannot be created.
  writeFile(sandbox_.path() / "data", "a file where the folder should be");
  EXPECT_NE(errorOf([&] { documents_.save("doc", "x"); }).find("os error"), std::string::npos);
}

}  // namespace
}  // namespace zarel
