// The clipboard commands through the real catalogue, with the clipboard
// recorded instead of the system's.
#include <gtest/gtest.h>

#include <sstream>

#include "main/command_catalogue.h"
#include "test_support.h"

namespace zarel {
namespace {

using nlohmann::json;
using testing::ReplyText;
using testing::TempDir;

// One recorded call. `clearAfter` tells the two kinds apart: writeText leaves it empty, while
// writeSecret fills it, even when the lifetime is zero.
struct Copy {
  std::string text;
  std::optional<std::string> html;
  std::optional<std::chrono::seconds> clearAfter;  // set for secrets only
};

class RecordingClipboard : public ClipboardService {
 public:
  void writeText(const std::string& text, const std::optional<std::string>& html) override {
    copies.push_back({text, html, std::nullopt});
  }
  void writeSecret(const std::string& text, std::chrono::seconds clearAfter) override {
    copies.push_back({text, std::nullopt, clearAfter});
  }
  std::vector<Copy> copies;
};

class ClipboardCommandsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the folder and store exist before what refers to
  // them, and `services_` comes last. The dispatcher gets one worker and a post function that
  // drops its task, since these tests need only commands that reply during dispatch. The empty
  // braces skip the member of HostServices that stands between the watcher and the clipboard.
  ClipboardCommandsTest()
      : store_([this] { return appData_.path(); }),
        vault_(store_),
        documents_([this] { return appData_.path(); }),
        dispatcher_(1, [](std::function<void()>) {}),
        services_{store_, vault_, documents_, critical_, events_, dialogs_,
                  opener_, log_,  watcher_,   {},        clipboard_} {
    registerHostCommands(dispatcher_, services_);
  }

  // Works only for commands that reply before dispatch returns. A reply posted to the loop would
  // be dropped by the fixture, leaving `out` as it was constructed.
  ReplyText call(const std::string& name, const json& args) {
    ReplyText out;
    dispatcher_.dispatch(name, args.dump(), [&](CommandReply reply) { out = testing::asText(reply); });
    return out;
  }

  TempDir appData_;
  KeyValueStore store_;
  VaultFiles vault_;
  DocumentFiles documents_;
  CriticalOperationState critical_;
  testing::RecordingEvents events_;
  VaultWatcher watcher_{events_};
  NoDialogs dialogs_;
  NoUrlOpener opener_;
  std::ostringstream log_;
  RecordingClipboard clipboard_;
  CommandDispatcher dispatcher_;
  HostServices services_;
};

TEST_F(ClipboardCommandsTest, PlainTextGoesWithItsHtmlAndIsNeverTimed) {
  ASSERT_TRUE(call("clipboard_write_text", {{"text", "db.example.com"}}).ok);
  ASSERT_TRUE(call("clipboard_write_text", {{"text", "bold"}, {"html", "<b>bold</b>"}}).ok);
  ASSERT_EQ(clipboard_.copies.size(), 2u);
  EXPECT_EQ(clipboard_.copies[0].text, "db.example.com");
  EXPECT_FALSE(clipboard_.copies[0].html);
  EXPECT_EQ(clipboard_.copies[1].html, "<b>bold</b>");
  EXPECT_FALSE(clipboard_.copies[1].clearAfter);
  // `html` is an extra to `text` and cannot replace it: without the required key the command is
  // refused.
  EXPECT_FALSE(call("clipboard_write_text", {{"html", "<b>x</b>"}}).ok);
}

TEST_F(ClipboardCommandsTest, SecretsLiveAsLongAsTheSettingSaysAndTheReplyTellsThePage) {
  // The stored setting, and the lifetime it gives: anything but a whole
  // number of seconds in range keeps the default.
  const std::vector<std::pair<json, int>> cases = {
      {nullptr, 30}, {5, 5},      {0, 0},   {3600, 3600}, {3601, 30},
      {-1, 30},      {1.5, 30},   {"10", 30}, {true, 30},
  };
  // The range includes both ends: 0 is kept as 0 and not taken as unset, and 3600 is kept, while
  // 3601 falls back to 30 and is not clamped to 3600. The text "10" is not converted to a number.
  for (const auto& [stored, seconds] : cases) {
    store_.setValue(kClipboardClearSecondsKey, stored);
    const ReplyText reply = call("clipboard_write_secret", {{"text", "s3cr3t"}});
    ASSERT_TRUE(reply.ok) << stored.dump();
    EXPECT_EQ(reply.payload, "{\"clearAfterSeconds\":" + std::to_string(seconds) + "}") << stored.dump();
    // An empty optional never equals a value, so this also proves that the text went through
    // writeSecret and not through writeText.
    EXPECT_EQ(clipboard_.copies.back().clearAfter, std::chrono::seconds(seconds)) << stored.dump();
    EXPECT_EQ(clipboard_.copies.back().text, "s3cr3t");
  }
}

TEST_F(ClipboardCommandsTest, AnUnreadableStoreStillCopiesWithTheDefaultLifetime) {
  // Puts broken JSON directly in the store's file, so looking up the setting meets content that
  // cannot be parsed. The copy must go ahead regardless, with the 30 seconds used for unusable
  // settings.
  testing::writeFile(appData_.path() / kStoreFileName, "{ not json");
  const ReplyText reply = call("clipboard_write_secret", {{"text", "s3cr3t"}});
  ASSERT_TRUE(reply.ok) << reply.payload;
  EXPECT_EQ(reply.payload, "{\"clearAfterSeconds\":30}");
}

TEST(ClipboardMarksTest, SecretsCarryThePasswordManagerHint) {
  const auto marks = secretClipboardMarks();
  ASSERT_EQ(marks.size(), 1u);
  // KDE's clipboard history looks for this type with the value "secret" and leaves such a copy
  // out, so both strings have to match exactly.
  EXPECT_EQ(marks[0].first, "x-kde-passwordManagerHint");
  EXPECT_EQ(marks[0].second, "secret");
}

TEST(NoClipboardTest, WithoutADesktopSessionCopiesFailAndSayWhy) {
  TempDir appData;
  KeyValueStore store([&] { return appData.path(); });
  VaultFiles vault(store);
  DocumentFiles documents([&] { return appData.path(); });
  CriticalOperationState critical;
  testing::RecordingEvents events;
  VaultWatcher watcher(events);
  NoDialogs dialogs;
  NoUrlOpener opener;
  std::ostringstream log;
  CommandDispatcher dispatcher(1, [](std::function<void()>) {});
  // The list stops at the watcher, so the clipboard member takes its default. That default has to
  // refuse both commands with a readable message, not pretend to have copied.
  HostServices services{store, vault, documents, critical, events, dialogs, opener, log, watcher};
  registerHostCommands(dispatcher, services);
  for (const char* command : {"clipboard_write_text", "clipboard_write_secret"}) {
    ReplyText reply;
    dispatcher.dispatch(command, R"({"text":"x"})", [&](CommandReply r) { reply = testing::asText(r); });
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(reply.payload, "Clipboard unavailable") << command;
  }
}

}  // namespace
}  // namespace zarel
