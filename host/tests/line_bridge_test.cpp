// Runs the real zarel-bridge executable over a temporary app-data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<json> runBridge(const fs::path& dataHome, const std::string& input) {
  const fs::path in = dataHome / "requests.jsonl";
  const fs::path out = dataHome / "replies.jsonl";
  writeFile(in, input);
  const std::string command = "XDG_DATA_HOME='" + dataHome.string() + "' '" ZAREL_BRIDGE_PATH "' < '" +
                              in.string() + "' > '" + out.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<json> lines;
  std::istringstream replies(readFile(out));
  for (std::string line; std::getline(replies, line);) lines.push_back(json::parse(line));
  return lines;
}

TEST(ZarelBridge, AnswersEachRequestLineWithItsId) {
  TempDir data;
  TempDir vault;
  const std::string input =
      R"({"id":1,"cmd":"vault_set_root","args":{"vaultPath":")" + vault.path().string() + R"("}})" "\n"
      R"({"id":"two","cmd":"vault_write_text","args":{"relativePath":"notes/a.md","content":"héllo"}})" "\n"
      R"({"id":3,"cmd":"vault_read_text","args":{"relativePath":"notes/a.md"}})" "\n"
      R"({"id":4,"cmd":"vault_read_text","args":{"relativePath":"../escape"}})" "\n"
      R"({"id":5,"cmd":"vault_read_text"})" "\n"
      R"({"id":6,"cmd":"no_such_command","args":{}})" "\n"
      "this is not json\n"
      "\n"
      R"({"id":7,"cmd":"store_get_value","args":{"key":"vaultPath"}})" "\n";
  const std::vector<json> replies = runBridge(data.path(), input);
  ASSERT_EQ(replies.size(), 8u);
  EXPECT_EQ(replies[0], (json{{"id", 1}, {"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(replies[1], (json{{"id", "two"}, {"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(replies[2], (json{{"id", 3}, {"ok", true}, {"result", "héllo"}}));
  EXPECT_EQ(replies[3], (json{{"id", 4}, {"ok", false}, {"error", "Invalid path"}}));
  EXPECT_EQ(replies[4]["id"], 5);
  EXPECT_EQ(replies[4]["error"].get<std::string>().rfind("invalid args `relativePath` for command `vault_read_text`", 0), 0u);
  EXPECT_EQ(replies[5], (json{{"id", 6}, {"ok", false}, {"error", "Command no_such_command not found"}}));
  EXPECT_EQ(replies[6]["id"], nullptr);
  EXPECT_FALSE(replies[6]["ok"].get<bool>());
  EXPECT_EQ(replies[7]["result"], vault.path().string());
  EXPECT_EQ(readFile(vault.path() / "notes" / "a.md"), "héllo");
  EXPECT_TRUE(fs::exists(data.path() / "app.zarel.desktop" / "zarel-state.json"));
}

}  // namespace
}  // namespace zarel
