/*
 * Checks a store that keeps its values under "entries" in one JSON file in the app-data folder.
 * Reads use that file if it is there and an older file name otherwise; a write loads the current
 * entries, changes one and saves them all to the new name. That is why a file that cannot be read
 * or parsed has to stop writes too: going on would replace the user's data with a nearly empty
 * store. The tests look at the file on disk as well as at the returned values.
 */
#include "store/key_value_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "main/bounded_json.h"
#include "main/command_error.h"
#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class KeyValueStoreTest : public ::testing::Test {
 protected:
  KeyValueStoreTest() : store_([this] { return dir_.path(); }) {}
  fs::path file() const { return dir_.path() / "zarel-state.json"; }
  // The older name is only read from; the store leaves this file as it is.
  fs::path legacy() const { return dir_.path() / "kesti-state.json"; }

  TempDir dir_;
  KeyValueStore store_;
};

TEST_F(KeyValueStoreTest, WritesTheExactFormatWithKeysInByteOrder) {
  // Added as z then a, but written as a then z. Among the entries B comes first, since its byte 42
  // is lower than the 61 of a.
  store_.setValue("b", json{{"z", 1}, {"a", json::array({true, nullptr})}});
  store_.setValue("a", "中文");
  store_.setValue("B", json::object());
  // The text is fixed to the byte: two spaces of indent, characters outside ASCII written as they
  // are, and no line break at the end.
  EXPECT_EQ(readFile(file()),
            "{\n"
            "  \"entries\": {\n"
            "    \"B\": {},\n"
            "    \"a\": \"中文\",\n"
            "    \"b\": {\n"
            "      \"a\": [\n"
            "        true,\n"
            "        null\n"
            "      ],\n"
            "      \"z\": 1\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(KeyValueStore::serialize(json::object()), "{\n  \"entries\": {}\n}");
}

TEST_F(KeyValueStoreTest, ReadsWithoutCreatingAFileAndStoresAnyJsonValue) {
  // A missing key reads as null, just like a stored null, so getValue alone cannot tell them
  // apart.
  EXPECT_EQ(store_.getValue("missing"), json(nullptr));
  EXPECT_FALSE(fs::exists(file()));
  const std::vector<json> values = {nullptr, 42, -1.5, "text", json::array({1, "x"}),
                                    json{{"nested", {{"deep", false}}}}};
  for (const json& value : values) {
    store_.setValue("k", value);
    EXPECT_EQ(store_.getValue("k"), value);
  }
}

TEST_F(KeyValueStoreTest, FallsBackToTheLegacyFileAndCarriesItForward) {
  const std::string legacyText = R"({"entries": {"vaultPath": "/old/vault", "x": 1}, "other": 2})";
  writeFile(legacy(), legacyText);
  EXPECT_EQ(store_.getValue("x"), json(1));
  EXPECT_EQ(store_.vaultRoot(), "/old/vault");
  EXPECT_FALSE(fs::exists(file()));

  // The first write carries the legacy entries into the new file along with the new one. Without
  // that, x and vaultPath would vanish once the new file took over.
  store_.setValue("y", 2);
  EXPECT_EQ(readFile(legacy()), legacyText);
  EXPECT_EQ(store_.loadEntries(), (json{{"vaultPath", "/old/vault"}, {"x", 1}, {"y", 2}}));

  // The new file wins from now on, whatever the legacy one says.
  writeFile(legacy(), R"({"entries": {"x": 99}})");
  EXPECT_EQ(store_.getValue("x"), json(1));
}

TEST_F(KeyValueStoreTest, AFileThatFailsToParseIsNeverReplaced) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\n  \"entries\": {\n    \"a\": 1,\n  }\n}", "line 4"},
      {"{\"something\": {}}", "missing field `entries`"},
      {"{\"entries\": []}", "`entries`"},
      {"[]", "`entries`"},
  };
  for (const auto& [text, expected] : cases) {
    writeFile(file(), text);
    // Reading and both ways of writing have to refuse the file, since a write starts from what it
    // has read.
    for (const auto& action : std::vector<std::function<void()>>{
             [&] { store_.getValue("a"); }, [&] { store_.setValue("a", 2); },
             [&] { store_.setVaultRoot("/v"); }}) {
      try {
        action();
        ADD_FAILURE() << "accepted " << text;
      } catch (const CommandError& e) {
        EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(readFile(file()), text);
  }
}

TEST_F(KeyValueStoreTest, AStoreFileThatCannotBeReadIsAnErrorNotAbsent) {
  // A link that leads nowhere, and a FIFO (whose reading would wait forever).
  fs::create_symlink(dir_.path() / "gone.json", file());
  // A plain existence check follows the link and reports no file, which would make the store start
  // empty and write through it.
  for (const auto& action : std::vector<std::function<void()>>{
           [&] { store_.getValue("a"); }, [&] { store_.setValue("a", 1); }}) {
    EXPECT_NE(testing::errorOf(action).find("No such file or directory"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_FALSE(fs::exists(dir_.path() / "gone.json"));

  fs::remove(file());
  // Opening a FIFO for reading waits for a writer, so the kind of file has to be checked first.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(testing::errorOf([&] { store_.getValue("a"); }), "Not a regular file");
  EXPECT_EQ(testing::errorOf([&] { store_.setValue("a", 1); }), "Not a regular file");
  EXPECT_TRUE(fs::is_fifo(file()));
}

TEST_F(KeyValueStoreTest, ANestingTooDeepToHandleIsRefusedNotCrashedOn) {
  // Deep enough to overflow the stack of a parser or destructor that calls itself once per level.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string text = "{\"entries\": {\"a\": " + deep + "}}";
  writeFile(file(), text);
  EXPECT_EQ(testing::errorOf([&] { store_.getValue("a"); }), "JSON nested deeper than 512 levels");
  EXPECT_EQ(testing::errorOf([&] { store_.setValue("b", 1); }), "JSON nested deeper than 512 levels");
  EXPECT_EQ(readFile(file()), text);

  // Values as deep as a command may send are stored and read back.
  json value = json::array();
  // With a limit of 512 this makes 510 passes around the first array, so 511 nested arrays. The
  // arguments object of a command would bring that to 512. In the file, the root and entries
  // objects add two levels and make 513, which must still load.
  for (int level = 1; level < kMaxJsonDepth - 1; ++level) value = json::array({std::move(value)});
  fs::remove(file());
  store_.setValue("deep", value);
  EXPECT_EQ(store_.getValue("deep"), value);
}

TEST_F(KeyValueStoreTest, TheStoreFileIsPrivateToItsOwner) {
  store_.setValue("a", 1);
  EXPECT_EQ(testing::permissionsOf(file()), 0600u);
}

TEST_F(KeyValueStoreTest, VaultRootIsAStringEntryOrNothing) {
  EXPECT_EQ(store_.vaultRoot(), std::nullopt);
  store_.setVaultRoot("/home/me/vault");
  EXPECT_EQ(store_.getValue("vaultPath"), json("/home/me/vault"));
  store_.setVaultRoot(std::nullopt);
  // Clearing the root removes the entry; a null left in its place would also read as nothing but
  // would stay in the file.
  EXPECT_FALSE(store_.loadEntries().contains("vaultPath"));
  // Any command may store any value under this key, so a number there counts as no vault and not
  // as an error.
  store_.setValue("vaultPath", 7);
  EXPECT_EQ(store_.vaultRoot(), std::nullopt);
}

}  // namespace
}  // namespace zarel
