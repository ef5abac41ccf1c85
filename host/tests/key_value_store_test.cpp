#include "store/key_value_store.h"

#include <gtest/gtest.h>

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
  fs::path legacy() const { return dir_.path() / "kesti-state.json"; }

  TempDir dir_;
  KeyValueStore store_;
};

TEST_F(KeyValueStoreTest, WritesTheExactFormatWithKeysInByteOrder) {
  store_.setValue("b", json{{"z", 1}, {"a", json::array({true, nullptr})}});
  store_.setValue("a", "中文");
  store_.setValue("B", json::object());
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

TEST_F(KeyValueStoreTest, VaultRootIsAStringEntryOrNothing) {
  EXPECT_EQ(store_.vaultRoot(), std::nullopt);
  store_.setVaultRoot("/home/me/vault");
  EXPECT_EQ(store_.getValue("vaultPath"), json("/home/me/vault"));
  store_.setVaultRoot(std::nullopt);
  EXPECT_FALSE(store_.loadEntries().contains("vaultPath"));
  store_.setValue("vaultPath", 7);
  EXPECT_EQ(store_.vaultRoot(), std::nullopt);
}

}  // namespace
}  // namespace zarel
