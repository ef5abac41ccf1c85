// The documents, dialog, import, export and open_url commands through the
// real catalogue, with dialogs answered by a script and real files on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "main/command_catalogue.h"
#include "main/command_error.h"
#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::snapshotTree;
using testing::ReplyText;
using testing::TempDir;
using testing::writeFile;

// What one dialog was asked for. `kind` is "folder", "save" or "open"; fields which that kind does
// not have stay empty.
struct DialogRequest {
  std::string kind;
  std::string command;
  std::string suggestedName;
  std::optional<FileFilter> filter;
};

// Answers every dialog with `answer` (nothing = cancelled) and records what
// was asked.
class ScriptedDialogs : public DialogService {
 public:
  std::optional<std::string> chooseFolder(std::string_view command) override {
    asked.push_back({"folder", std::string(command), "", std::nullopt});
    return answer;
  }
  std::optional<std::string> chooseSaveFile(std::string_view command,
                                            const std::string& suggestedName,
                                            const std::optional<FileFilter>& filter) override {
    asked.push_back({"save", std::string(command), suggestedName, filter});
    return answer;
  }
  std::optional<std::string> chooseOpenFile(std::string_view command,
                                            const FileFilter& filter) override {
    asked.push_back({"open", std::string(command), "", filter});
    return answer;
  }

  // Kept from one call to the next until a test changes it, so a test that wants a cancel after an
  // answer has to reset it.
  std::optional<std::string> answer;
  std::vector<DialogRequest> asked;
};

class RecordingOpener : public UrlOpener {
 public:
  void open(const std::string& url) override {
    // Throws before recording, so `opened` lists only addresses that were opened successfully.
    if (failure) throw CommandError(*failure);
    opened.push_back(url);
  }
  std::optional<std::string> failure;
  std::vector<std::string> opened;
};

class FileCommandsTest : public ::testing::Test {
 protected:
  // As the commands under test reply during dispatch, tasks posted to the loop are simply dropped.
  // `services_` is declared last because it refers to the members above it.
  FileCommandsTest()
      : store_([this] { return appData_.path(); }),
        vault_(store_),
        documents_([this] { return appData_.path(); }),
        dispatcher_(1, [](std::function<void()>) {}),
        services_{store_, vault_, documents_, critical_, events_, dialogs_, opener_, log_, watcher_} {
    registerHostCommands(dispatcher_, services_);
  }

  // The callback writes to a local, so the reply must arrive before dispatch returns.
  ReplyText call(const std::string& name, const json& args = json::object()) {
    ReplyText out;
    dispatcher_.dispatch(name, args.dump(), [&](CommandReply reply) { out = testing::asText(reply); });
    return out;
  }

  // Only builds the path. The file need not exist, which the tests for missing files rely on.
  std::string chosen(const std::string& name) const { return (files_.path() / name).string(); }

  TempDir appData_;
  TempDir files_;
  KeyValueStore store_;
  VaultFiles vault_;
  DocumentFiles documents_;
  CriticalOperationState critical_;
  testing::RecordingEvents events_;
  VaultWatcher watcher_{events_};
  ScriptedDialogs dialogs_;
  RecordingOpener opener_;
  std::ostringstream log_;
  CommandDispatcher dispatcher_;
  HostServices services_;
};

TEST_F(FileCommandsTest, DocumentCommandsRoundTripAndRefuseBadIds) {
  EXPECT_EQ(call("get_file_content", {{"id", "d1"}}).payload, "null");
  ASSERT_TRUE(call("save_file_content", {{"id", "d1"}, {"content", "héllo"}}).ok);
  EXPECT_EQ(call("get_file_content", {{"id", "d1"}}).payload, "\"héllo\"");
  // Ties the id to its place on disk: "d1" becomes documents/d1.md under the application data
  // folder, with the text stored as it came.
  EXPECT_EQ(readFile(appData_.path() / "documents" / "d1.md"), "héllo");

  ASSERT_TRUE(call("copy_file_content", {{"sourceId", "d1"}, {"targetId", "d2"}}).ok);
  EXPECT_EQ(call("get_file_content", {{"id", "d2"}}).payload, "\"héllo\"");
  // Copying from an id without a document succeeds and empties the target. The "" read back is an
  // existing empty document, unlike the null that a missing one gives.
  ASSERT_TRUE(call("copy_file_content", {{"sourceId", "none"}, {"targetId", "d2"}}).ok);
  EXPECT_EQ(call("get_file_content", {{"id", "d2"}}).payload, "\"\"");

  ASSERT_TRUE(call("delete_file_content", {{"id", "d1"}}).ok);
  EXPECT_EQ(call("get_file_content", {{"id", "d1"}}).payload, "null");

  const auto before = snapshotTree(appData_.path());
  // Joined to the documents folder, this id would lead out of it to a file beside it. The
  // separator and the bare ".." below are refused for the same reason, and the snapshot proves
  // that nothing was touched.
  EXPECT_EQ(call("save_file_content", {{"id", "../zarel-state"}, {"content", "{}"}}).payload,
            "Invalid document id");
  EXPECT_EQ(call("copy_file_content", {{"sourceId", "d2"}, {"targetId", "a/b"}}).payload,
            "Invalid document id");
  EXPECT_EQ(call("delete_file_content", {{"id", ".."}}).payload, "Invalid document id");
  EXPECT_EQ(snapshotTree(appData_.path()), before);
}

TEST_F(FileCommandsTest, DialogCommandsGiveTheirRecordsAndNeverFailOnCancel) {
  struct Case {
    std::string command;
    std::string kind;
    std::optional<FileFilter> filter;
    std::string canceled;
    std::string chosen;
  };
  // Each row gives the reply on cancel and the reply for a chosen path. The save dialog has a
  // single filePath that turns null, while the open dialogs have a filePaths list that turns
  // empty.
  const std::vector<Case> cases = {
      {"show_save_dialog", "save", markdownSaveFilter(), R"({"canceled":true,"filePath":null})",
       R"({"canceled":false,"filePath":"/x/a b.md"})"},
      {"show_open_dialog", "open", imagesFilter(), R"({"canceled":true,"filePaths":[]})",
       R"({"canceled":false,"filePaths":["/x/a b.md"]})"},
      {"show_open_folder_dialog", "folder", std::nullopt, R"({"canceled":true,"filePaths":[]})",
       R"({"canceled":false,"filePaths":["/x/a b.md"]})"},
      {"select_vault_directory", "folder", std::nullopt, "null", R"("/x/a b.md")"},
      {"import_json_file", "open", jsonFilter(), "null", ""},
  };
  for (const auto& c : cases) {
    // Cleared for each command, so that exactly one dialog is counted for the cancelled call.
    dialogs_.asked.clear();
    dialogs_.answer.reset();
    const ReplyText canceled = call(c.command);
    EXPECT_TRUE(canceled.ok) << c.command;
    EXPECT_EQ(canceled.payload, c.canceled) << c.command;
    ASSERT_EQ(dialogs_.asked.size(), 1u) << c.command;
    EXPECT_EQ(dialogs_.asked[0].kind, c.kind) << c.command;
    EXPECT_EQ(dialogs_.asked[0].command, c.command);
    EXPECT_EQ(dialogs_.asked[0].suggestedName, "") << c.command;
    EXPECT_EQ(dialogs_.asked[0].filter, c.filter) << c.command;
    // import_json_file replies with the content of the file and not its path, so it has no fixed
    // answer here; the next test covers it with real files.
    if (c.chosen.empty()) continue;
    dialogs_.answer = "/x/a b.md";
    EXPECT_EQ(call(c.command).payload, c.chosen) << c.command;
  }
}

TEST_F(FileCommandsTest, ImportJsonFileReadsTheChosenFile) {
  writeFile(files_.path() / "backup.json", R"({"notes":["ü"]})");
  dialogs_.answer = chosen("backup.json");
  // The payload is the file's text as one JSON string. Parsing it once gives back that text, not
  // the object inside, so the command does not interpret the file.
  EXPECT_EQ(json::parse(call("import_json_file").payload), R"({"notes":["ü"]})");

  dialogs_.answer = chosen("missing.json");
  // A chosen file that cannot be read is an error, unlike a cancelled dialog, which gives null.
  const ReplyText missing = call("import_json_file");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.payload, "No such file or directory (os error 2)");

  // \xE9 is é in Latin-1. In UTF-8 it opens a three-byte sequence, and the quote after it cannot
  // continue one.
  writeFile(files_.path() / "latin1.json", "\"caf\xE9\"");
  dialogs_.answer = chosen("latin1.json");
  EXPECT_EQ(call("import_json_file").payload, "stream did not contain valid UTF-8");
}

TEST_F(FileCommandsTest, ExportsWriteTheChosenFileWithTheOfferedFilter) {
  dialogs_.answer = chosen("report.md");
  // Longer than the new content, so a write that did not truncate the file would leave the old
  // tail behind.
  writeFile(files_.path() / "report.md", "a longer earlier content that must not survive");
  // The upper-case extension still has to select the Markdown filter. The offered name and the
  // chosen file differ on purpose: only the chosen one is written.
  ASSERT_TRUE(call("export_file", {{"content", "# Report\n"}, {"defaultName", "Report.MD"}}).ok);
  EXPECT_EQ(readFile(files_.path() / "report.md"), "# Report\n");

  dialogs_.answer = chosen("data.bin");
  ASSERT_TRUE(call("export_binary_file_base64",
                   {{"contentBase64", "AAEC/w=="}, {"defaultName", "data.bin"}})
                  .ok);
  // The length is given because the first byte is zero, where a plain C string would end. AAEC
  // decodes to 00 01 02, and /w== to FF.
  EXPECT_EQ(readFile(files_.path() / "data.bin"), std::string("\x00\x01\x02\xFF", 4));

  dialogs_.answer = chosen("settings.json");
  ASSERT_TRUE(
      call("export_json_file", {{"content", "{\"a\":1}"}, {"defaultName", "table.csv"}}).ok);
  EXPECT_EQ(readFile(files_.path() / "settings.json"), "{\"a\":1}");

  ASSERT_EQ(dialogs_.asked.size(), 3u);
  EXPECT_EQ(dialogs_.asked[0].suggestedName, "Report.MD");
  EXPECT_EQ(dialogs_.asked[0].filter, (FileFilter{"Markdown Files", {"md", "markdown"}}));
  // No filter is offered for "data.bin", whereas the JSON export below offers its own even for a
  // name ending in .csv.
  EXPECT_EQ(dialogs_.asked[1].filter, std::nullopt);
  EXPECT_EQ(dialogs_.asked[2].suggestedName, "table.csv");
  EXPECT_EQ(dialogs_.asked[2].filter, jsonFilter());
  // Written in place: no temporary sibling is left beside the chosen files.
  EXPECT_EQ(snapshotTree(files_.path()).size(), 3u);
}

TEST_F(FileCommandsTest, SecretExportsAreReadableByTheirOwnerAloneEvenOverAnOpenFile) {
  // No mask: the modes seen are the ones the command asked for.
  struct MaskCleared {
    // The umask belongs to the whole process. A destructor puts it back even when a failed ASSERT
    // leaves the test early.
    mode_t previous = ::umask(0);
    ~MaskCleared() { ::umask(previous); }
  } mask;
  // One new file, and one that was readable by everyone before.
  writeFile(files_.path() / "old-key.txt", "an earlier key");
  // Replacing the content is not enough for this file: the export also has to take away the access
  // that others had.
  fs::permissions(files_.path() / "old-key.txt", fs::perms(0666));
  for (const std::string name : {"zarel-recovery-key.txt", "old-key.txt"}) {
    dialogs_.answer = chosen(name);
    ASSERT_TRUE(call("export_secret_file", {{"content", "Key: VAULT-1"}, {"defaultName", name}}).ok) << name;
    EXPECT_EQ(readFile(files_.path() / name), "Key: VAULT-1") << name;
    EXPECT_EQ(testing::permissionsOf(files_.path() / name), 0600u) << name;
  }
  dialogs_.answer = chosen("plain.md");
  ASSERT_TRUE(call("export_file", {{"content", "x"}, {"defaultName", "plain.md"}}).ok);
  // The contrast to the secret export: with no mask, an ordinary new file gets the full 0666, so
  // the 0600 above comes from the command.
  EXPECT_EQ(testing::permissionsOf(files_.path() / "plain.md"), 0666u);
  EXPECT_EQ(dialogs_.asked.back().command, "export_file");
  EXPECT_EQ(dialogs_.asked.front().suggestedName, "zarel-recovery-key.txt");
}

TEST_F(FileCommandsTest, ExportFailuresWriteNothing) {
  const std::vector<std::pair<std::string, json>> exports = {
      {"export_file", {{"content", "x"}, {"defaultName", "a.txt"}}},
      {"export_binary_file_base64", {{"contentBase64", "AAE="}, {"defaultName", "a.png"}}},
      {"export_json_file", {{"content", "{}"}, {"defaultName", "a.json"}}},
      {"export_secret_file", {{"content", "k"}, {"defaultName", "a.txt"}}},
  };
  for (const auto& [command, args] : exports) {
    dialogs_.answer.reset();
    EXPECT_EQ(call(command, args).payload, "Save dialog canceled") << command;
    // The parent folder is missing. Exports report that and do not create it, which the check for
    // an empty folder below confirms.
    dialogs_.answer = chosen("no-folder/out");
    EXPECT_EQ(call(command, args).payload, "No such file or directory (os error 2)") << command;
  }
  EXPECT_TRUE(fs::is_empty(files_.path()));

  writeFile(files_.path() / "image.png", "earlier");
  dialogs_.answer = chosen("image.png");
  // Padding missing, padding before the end, a space inside, and leftover bits set. In "AAF=" the
  // F is 5, 000101: its first four bits finish the second byte and the remaining 01 should be
  // zero, as with the E (000100) in the valid "AAE=".
  for (const std::string bad : {"AAE", "AA=E", "A A=", "AAF="}) {
    const ReplyText reply =
        call("export_binary_file_base64", {{"contentBase64", bad}, {"defaultName", "image.png"}});
    EXPECT_FALSE(reply.ok) << bad;
    // The dialog did give a path, so the failure has to come from decoding and not from a cancel.
    EXPECT_NE(reply.payload, "Save dialog canceled") << bad;
  }
  // The earlier content survives, so the data must be decoded completely before the chosen file is
  // opened for writing.
  EXPECT_EQ(readFile(files_.path() / "image.png"), "earlier");
}

TEST_F(FileCommandsTest, ImportMarkdownFilesGivesRecordsInFieldOrder) {
  writeFile(files_.path() / "notes" / "a.md", "x\r\ny");
  writeFile(files_.path() / "notes" / "skip.txt", "no");
  const ReplyText reply = call("import_markdown_files", {{"folderPath", chosen("notes")}});
  // Compared as raw text, because parsing would hide the order of the fields. The file's \r\n has
  // become \n, and skip.txt is left out for its extension.
  EXPECT_EQ(reply.payload, R"([{"name":"a.md","content":"x\ny","relative_path":"a.md"}])");
  const ReplyText missing = call("import_markdown_files", {{"folderPath", chosen("none")}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.payload.find("os error 2"), std::string::npos) << missing.payload;
}

TEST_F(FileCommandsTest, OpenUrlHandsOnlyWebAndMailAddressesToTheOpener) {
  EXPECT_TRUE(call("open_url", {{"url", "https://example.com/a?b=c"}}).ok);
  EXPECT_TRUE(call("open_url", {{"url", "mailto:me@example.com"}}).ok);
  // A local file, an application address and a bare path without a scheme: each must be refused
  // before it reaches the opener.
  for (const std::string refused : {"file:///etc/passwd", "zarel://app/", "/usr/bin/xterm"}) {
    EXPECT_EQ(call("open_url", {{"url", refused}}).payload,
              "Only http, https and mailto addresses can be opened")
        << refused;
  }
  // Comparing the whole list shows both that the accepted addresses arrive unchanged and that no
  // refused one got through.
  EXPECT_EQ(opener_.opened,
            (std::vector<std::string>{"https://example.com/a?b=c", "mailto:me@example.com"}));

  // The address passes the scheme check, so the error can come only from the opener, and its text
  // becomes the reply as it is.
  opener_.failure = "no handler";
  EXPECT_EQ(call("open_url", {{"url", "http://example.com"}}).payload, "no handler");
}

}  // namespace
}  // namespace zarel
