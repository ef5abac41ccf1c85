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

// The reply lines, in order; event lines (the vault watcher's) are left out.
// `environment` is prepended to the command line, as "NAME='value' ".
std::vector<json> runBridge(const fs::path& dataHome, const std::string& input,
                            const std::string& environment = "") {
  // Both files lie in the data home itself, beside the app's own folder and not in it.
  const fs::path in = dataHome / "requests.jsonl";
  const fs::path out = dataHome / "replies.jsonl";
  writeFile(in, input);
  // ZAREL_BRIDGE_PATH is a string literal joined to its neighbours at compile time. The single
  // quotes let the paths contain spaces. Only standard output is kept, so diagnostics cannot mix
  // with the JSON lines.
  const std::string command = environment + "XDG_DATA_HOME='" + dataHome.string() + "' '" ZAREL_BRIDGE_PATH "' < '" +
                              in.string() + "' > '" + out.string() + "' 2>/dev/null";
  // Waits for the bridge to finish, which it does at the end of its input, so the reply file is
  // complete when it is read. The exit status has to be 0 even if single requests failed.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<json> lines;
  std::istringstream replies(readFile(out));
  for (std::string line; std::getline(replies, line);) {
    // Throws on a line that is not JSON, so stray output from the bridge fails the test.
    json message = json::parse(line);
    if (!message.contains("event")) lines.push_back(std::move(message));
  }
  return lines;
}

TEST(ZarelBridge, AnswersEachRequestLineWithItsId) {
  TempDir data;
  TempDir vault;
  // The order matters: the vault root is set first, and the later vault requests depend on it.
  // Each "\n" stands outside the raw strings, where it would be two characters and not a line
  // break.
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
  // Nine lines give eight replies: the blank one is skipped, while the line that is not JSON gets
  // an answer.
  ASSERT_EQ(replies.size(), 8u);
  EXPECT_EQ(replies[0], (json{{"id", 1}, {"ok", true}, {"result", nullptr}}));
  // The id comes back with its own type, a string here and numbers elsewhere.
  EXPECT_EQ(replies[1], (json{{"id", "two"}, {"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(replies[2], (json{{"id", 3}, {"ok", true}, {"result", "héllo"}}));
  // The path would leave the vault, so it is refused before any file is looked for.
  EXPECT_EQ(replies[3], (json{{"id", 4}, {"ok", false}, {"error", "Invalid path"}}));
  EXPECT_EQ(replies[4]["id"], 5);
  // Finding the text at position 0 makes this a prefix check; what follows the prefix is left
  // open.
  EXPECT_EQ(replies[4]["error"].get<std::string>().rfind("invalid args `relativePath` for command `vault_read_text`", 0), 0u);
  EXPECT_EQ(replies[5], (json{{"id", 6}, {"ok", false}, {"error", "Command no_such_command not found"}}));
  // No id can be read from a line that does not parse, so the reply carries null.
  EXPECT_EQ(replies[6]["id"], nullptr);
  EXPECT_FALSE(replies[6]["ok"].get<bool>());
  // Setting the vault root in the first request stored it under this key, where the general store
  // command can read it.
  EXPECT_EQ(replies[7]["result"], vault.path().string());
  EXPECT_EQ(readFile(vault.path() / "notes" / "a.md"), "héllo");
  EXPECT_TRUE(fs::exists(data.path() / "app.zarel.desktop" / "zarel-state.json"));
}

TEST(ZarelBridge, ARequestNestedTooDeeplyGetsAnErrorAndTheBridgeCarriesOn) {
  TempDir data;
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // The brackets are balanced, so the line is valid JSON and depth is the only reason to refuse
  // it.
  const std::string input = R"({"id":1,"cmd":"store_set_value","args":{"key":"k","value":)" + deep + "}}\n" +
                            R"({"id":2,"cmd":"store_get_value","args":{"key":"k"}})" "\n";
  const std::vector<json> replies = runBridge(data.path(), input);
  ASSERT_EQ(replies.size(), 2u);
  // The id is still returned although the arguments were refused, so the sender can match the
  // error to its request.
  EXPECT_EQ(replies[0], (json{{"id", 1}, {"ok", false},
                              {"error", "invalid args for command `store_set_value`: JSON nested deeper than 512 levels"}}));
  // The refused value was not stored, and the same process went on to answer this request.
  EXPECT_EQ(replies[1], (json{{"id", 2}, {"ok", true}, {"result", nullptr}}));
}

// Numbers the requests from 1, so the reply at index i belongs to id i + 1. dump() writes line
// breaks inside strings as escapes, which keeps each request on one line.
std::string requestLines(const std::vector<std::pair<std::string, json>>& requests) {
  std::string lines;
  int id = 0;
  for (const auto& [command, args] : requests) {
    lines += json{{"id", ++id}, {"cmd", command}, {"args", args}}.dump() + "\n";
  }
  return lines;
}

// Without a window, dialogs count as cancelled and addresses cannot be opened, while commands that
// only touch files work as usual.
TEST(ZarelBridge, FileCommandsWithoutAWindow) {
  TempDir data;
  TempDir folder;
  writeFile(folder.path() / "sub" / "b.MD", "b\r\n");
  const std::vector<std::pair<std::string, json>> requests = {
      {"save_file_content", {{"id", "doc"}, {"content", "body"}}},
      {"copy_file_content", {{"sourceId", "doc"}, {"targetId", "copy"}}},
      {"get_file_content", {{"id", "copy"}}},
      {"get_file_content", {{"id", "../zarel-state"}}},
      {"show_save_dialog", json::object()},
      {"show_open_dialog", json::object()},
      {"show_open_folder_dialog", json::object()},
      {"import_json_file", json::object()},
      {"export_file", {{"content", "x"}, {"defaultName", "a.md"}}},
      {"export_binary_file_base64", {{"contentBase64", "AA=="}, {"defaultName", "a.bin"}}},
      {"export_json_file", {{"content", "{}"}, {"defaultName", "a.json"}}},
      {"import_markdown_files", {{"folderPath", folder.path().string()}}},
      {"open_url", {{"url", "https://example.com"}}},
      {"open_url", {{"url", "file:///etc/passwd"}}},
  };
  const std::vector<json> replies = runBridge(data.path(), requestLines(requests));
  ASSERT_EQ(replies.size(), requests.size());
  // A reply holds either a result or an error. Looking up an absent key in a const object is not
  // allowed, so these two give a marker text for the other kind.
  const auto result = [&](size_t i) { return replies[i].value("result", json("<error>")); };
  const auto error = [&](size_t i) { return replies[i].value("error", std::string("<ok>")); };
  EXPECT_EQ(result(0), nullptr);
  EXPECT_EQ(result(2), "body");
  EXPECT_EQ(error(3), "Invalid document id");
  EXPECT_EQ(result(4).dump(), R"({"canceled":true,"filePath":null})");
  EXPECT_EQ(result(5).dump(), R"({"canceled":true,"filePaths":[]})");
  EXPECT_EQ(result(6).dump(), R"({"canceled":true,"filePaths":[]})");
  EXPECT_EQ(result(7), nullptr);
  // A cancelled export is an error, while the cancelled import just above gives null.
  for (size_t i : {8, 9, 10}) EXPECT_EQ(error(i), "Save dialog canceled") << i;
  EXPECT_EQ(result(11), json::parse(R"([{"name":"b.MD","content":"b\n","relative_path":"sub/b.MD"}])"));
  // The address itself is acceptable, so the refusal comes from the missing desktop; the next one
  // already fails on its scheme.
  EXPECT_EQ(error(12), "Opening addresses needs the desktop app");
  EXPECT_EQ(error(13), "Only http, https and mailto addresses can be opened");
  EXPECT_EQ(readFile(data.path() / "app.zarel.desktop" / "documents" / "copy.md"), "body");
}

TEST(ZarelBridge, DialogsAnsweredByCommandNameFromTheAnswersFile) {
  TempDir data;
  TempDir out;
  const fs::path answers = out.path() / "answers.json";
  // Keys are command names. A text is the chosen path and null means cancelled, as does a command
  // that is not listed, such as export_file here.
  writeFile(answers, json{{"export_json_file", (out.path() / "backup.json").string()},
                          {"show_open_dialog", "/pictures/cat.png"},
                          {"select_vault_directory", "/home/u/Vault"},
                          {"show_open_folder_dialog", nullptr}}
                         .dump());
  const std::vector<std::pair<std::string, json>> requests = {
      {"export_json_file", {{"content", "{\"a\":1}"}, {"defaultName", "x.json"}}},
      {"export_file", {{"content", "x"}, {"defaultName", "x.md"}}},
      {"show_open_dialog", json::object()},
      {"select_vault_directory", json::object()},
      {"show_open_folder_dialog", json::object()},
  };
  const std::vector<json> replies =
      runBridge(data.path(), requestLines(requests), "ZAREL_DIALOG_ANSWERS='" + answers.string() + "' ");
  ASSERT_EQ(replies.size(), requests.size());
  EXPECT_EQ(replies[0]["result"], nullptr);
  // The reply to an export is only null, so the file has to be read to see that the answer was
  // used as its path.
  EXPECT_EQ(readFile(out.path() / "backup.json"), "{\"a\":1}");
  EXPECT_EQ(replies[1]["error"], "Save dialog canceled");
  // The picture does not exist: this command passes the chosen path on without opening it.
  EXPECT_EQ(replies[2]["result"].dump(), R"({"canceled":false,"filePaths":["/pictures/cat.png"]})");
  EXPECT_EQ(replies[3]["result"], "/home/u/Vault");
  EXPECT_EQ(replies[4]["result"].dump(), R"({"canceled":true,"filePaths":[]})");
}

}  // namespace
}  // namespace zarel
