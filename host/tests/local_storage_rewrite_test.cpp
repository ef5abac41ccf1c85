// The rewrite of the web view's local-storage database, on real LevelDB
// databases: what an overwrite left in the files goes, every current entry stays.
#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <memory>
#include <sstream>

#include "main/command_error.h"
#include "store/key_value_store.h"
#include "store/local_storage_rewrite.h"
#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

std::unique_ptr<leveldb::DB> openDb(const fs::path& folder) {
  leveldb::Options options;
  options.create_if_missing = true;
  leveldb::DB* db = nullptr;
  const leveldb::Status status = leveldb::DB::Open(options, folder.string(), &db);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return std::unique_ptr<leveldb::DB>(db);
}

std::map<std::string, std::string> entriesOf(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  const auto db = openDb(folder);
  std::unique_ptr<leveldb::Iterator> it(db->NewIterator({}));
  for (it->SeekToFirst(); it->Valid(); it->Next()) entries[it->key().ToString()] = it->value().ToString();
  return entries;
}

bool anyFileHolds(const fs::path& folder, const std::string& text) {
  for (const auto& [path, bytes] : testing::snapshotTree(folder)) {
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

// A database as a page leaves it: a profile written with a secret, then
// written again without it, beside entries with binary keys.
const std::map<std::string, std::string> kCurrent = {
    {"VERSION", "1"},
    {std::string("_zarel://app\0\1zarel-s3-config", 29), "\1{\"accessKeyId\":\"\",\"secretAccessKey\":\"\"}"},
    {std::string("_zarel://app\0\1zarel-language", 28), "\1en-US"},
};

void writeLeftoverDatabase(const fs::path& folder) {
  const auto db = openDb(folder);
  for (const auto& [key, value] : kCurrent) ASSERT_TRUE(db->Put({}, key, value).ok());
  const std::string profileKey(std::string("_zarel://app\0\1zarel-s3-config", 29));
  ASSERT_TRUE(db->Put({}, profileKey, "\1{\"accessKeyId\":\"AKIA\",\"secretAccessKey\":\"" + kSecret + "\"}").ok());
  ASSERT_TRUE(db->Put({}, profileKey, kCurrent.at(profileKey)).ok());
  ASSERT_TRUE(db->Put({}, "gone", kSecret).ok());
  ASSERT_TRUE(db->Delete({}, "gone").ok());
}

TEST(LocalStorageRewriteTest, KeepsEveryCurrentEntryAndNoByteOfWhatWasOverwritten) {
  TempDir data;
  const fs::path folder = data.path() / "leveldb";
  writeLeftoverDatabase(folder);
  ASSERT_TRUE(anyFileHolds(data.path(), kSecret)) << "the fixture must show the fault";

  rewriteLevelDb(folder);
  EXPECT_FALSE(anyFileHolds(data.path(), kSecret));
  EXPECT_EQ(entriesOf(folder), kCurrent);
  // Only the database itself is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 1);
}

TEST(LocalStorageRewriteTest, FinishesOrUndoesARewriteThatWasCutShort) {
  // Stopped after the old database moved aside and before the new one took
  // its place; and stopped after the new one took it, before the old went.
  for (const bool swapped : {false, true}) {
    TempDir data;
    const fs::path folder = data.path() / "leveldb";
    writeLeftoverDatabase(folder);
    fs::create_directories(data.path() / "leveldb.rewrite");
    testing::writeFile(data.path() / "leveldb.rewrite" / "junk", kSecret);
    fs::rename(folder, data.path() / "leveldb.old");
    if (swapped) {
      openDb(folder)->Put({}, "VERSION", "1");
    }
    rewriteLevelDb(folder);
    EXPECT_FALSE(anyFileHolds(data.path(), kSecret)) << swapped;
    const std::map<std::string, std::string> rewritten = {{"VERSION", "1"}};
    EXPECT_EQ(entriesOf(folder), swapped ? rewritten : kCurrent) << swapped;
    EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 1) << swapped;
  }
}

TEST(LocalStorageRewriteTest, RunsOnlyWhenAskedAndKeepsTheRequestWhenItCannot) {
  TempDir appData;
  KeyValueStore store([&] { return appData.path(); });
  const fs::path folder = appData.path() / "leveldb";
  writeLeftoverDatabase(folder);
  std::ostringstream log;

  rewriteLocalStorageIfAsked(store, folder, log);
  EXPECT_TRUE(anyFileHolds(folder, kSecret)) << "not asked, not touched";

  store.setValue(kRewriteLocalStorageKey, true);
  {
    // The web engine of another instance holds the database open.
    const auto held = openDb(folder);
    rewriteLocalStorageIfAsked(store, folder, log);
    EXPECT_EQ(store.getValue(kRewriteLocalStorageKey), true);
    EXPECT_NE(log.str().find("could not rewrite the local settings database"), std::string::npos);
    EXPECT_EQ(log.str().find(kSecret), std::string::npos);
  }
  EXPECT_TRUE(anyFileHolds(folder, kSecret));
  EXPECT_EQ(entriesOf(folder), kCurrent);

  rewriteLocalStorageIfAsked(store, folder, log);
  EXPECT_EQ(store.getValue(kRewriteLocalStorageKey), nullptr);
  EXPECT_FALSE(anyFileHolds(appData.path(), kSecret));
  EXPECT_EQ(entriesOf(folder), kCurrent);

  // Without a database there is nothing to keep: the request is done.
  TempDir empty;
  store.setValue(kRewriteLocalStorageKey, true);
  rewriteLocalStorageIfAsked(store, empty.path() / "leveldb", log);
  EXPECT_EQ(store.getValue(kRewriteLocalStorageKey), nullptr);
}

}  // namespace
}  // namespace zarel
