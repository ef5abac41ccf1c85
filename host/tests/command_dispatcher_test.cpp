/*
 * Drives CommandDispatcher in two ways. The fixture registers the real command catalogue over
 * temporary folders and sends it JSON arguments, checking the reply text together with what
 * changed in the store, vault and critical state. The plain tests build a dispatcher with their
 * own async handlers and a queue that stands in for the main loop: a handler runs on a worker, its
 * reply is posted to the queue, and the callback fires only when the test runs that task. Promises
 * and futures fix the order between the threads.
 */
#include "main/command_dispatcher.h"

#include <gtest/gtest.h>

#include <deque>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <sstream>

#include "main/bounded_json.h"
#include "main/command_catalogue.h"
#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::snapshotTree;
using testing::ReplyText;
using testing::TempDir;
using testing::asText;

// The real catalogue over temporary folders; replies are collected in order.
class CatalogueTest : public ::testing::Test {
 protected:
  // Tasks posted to the loop are kept in `posted_` and not run. That queue is declared before
  // `dispatcher_`, so it is destroyed after it and still exists for a task posted while the
  // dispatcher shuts down.
  CatalogueTest()
      : store_([this] { return appData_.path(); }),
        vault_(store_),
        documents_([this] { return appData_.path(); }),
        dispatcher_(1, [this](std::function<void()> task) { posted_.push_back(std::move(task)); }),
        services_{store_, vault_, documents_, critical_, events_, dialogs_, opener_, log_, watcher_} {
    registerHostCommands(dispatcher_, services_);
  }

  // Dispatches and expects the callback to fire before dispatch returns. The flag is needed
  // because a missing reply would otherwise look like a default ReplyText.
  ReplyText call(const std::string& name, const json& args) {
    ReplyText out;
    bool replied = false;
    dispatcher_.dispatch(name, args.dump(), [&](CommandReply reply) {
      out = asText(reply);
      replied = true;
    });
    EXPECT_TRUE(replied) << name << " did not reply synchronously";
    return out;
  }

  TempDir appData_;
  TempDir root_;
  TempDir answersDir_;
  KeyValueStore store_;
  VaultFiles vault_;
  DocumentFiles documents_;
  CriticalOperationState critical_;
  testing::RecordingEvents events_;
  VaultWatcher watcher_{events_};
  // Names a file that does not exist at first; the dialog test writes it when it needs an answer.
  // `answersDir_` has to be declared earlier, because its path is used here.
  AnsweredDialogs dialogs_{(answersDir_.path() / "answers.json").string()};
  NoUrlOpener opener_;
  std::ostringstream log_;
  std::deque<std::function<void()>> posted_;
  CommandDispatcher dispatcher_;
  HostServices services_;
};

TEST_F(CatalogueTest, ArgumentErrorsNameCommandAndKeyAndRunNothing) {
  // A valid root is set first, so that a vault command which wrongly got past its argument check
  // would have somewhere to leave traces.
  call("vault_set_root", {{"vaultPath", root_.path().string()}});
  const auto before = snapshotTree(root_.path());
  // The third field is the beginning of the expected message. Some entries stop after the command
  // name, or even after the key, and leave the rest of the wording open.
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"vault_read_text", json::object(), "invalid args `relativePath` for command `vault_read_text`: missing required key relativePath"},
      {"vault_write_text", {{"relativePath", "a.md"}}, "invalid args `content` for command `vault_write_text`"},
      {"vault_write_text", {{"relativePath", "a.md"}, {"content", 5}}, "invalid args `content` for command `vault_write_text`: invalid type: expected a string"},
      {"vault_write_binary_base64", {{"relativePath", 1}, {"base64", "AA=="}}, "invalid args `relativePath`"},
      {"vault_rename", {{"toRelativePath", "b"}}, "invalid args `fromRelativePath` for command `vault_rename`"},
      {"store_set_value", {{"key", "k"}}, "invalid args `value` for command `store_set_value`"},
      {"set_critical_operation_active", {{"active", "yes"}}, "invalid args `active` for command `set_critical_operation_active`: invalid type: expected a boolean"},
      {"set_critical_operation_active", {{"active", true}, {"reason", 3}}, "invalid args `reason`"},
      {"vault_set_root", {{"vaultPath", false}}, "invalid args `vaultPath` for command `vault_set_root`"},
  };
  for (const auto& [name, args, expected] : cases) {
    const ReplyText reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(reply.payload.rfind(expected, 0), 0u) << reply.payload;
  }
  EXPECT_EQ(snapshotTree(root_.path()), before);
  // One case sent a valid `active: true` beside a bad `reason`. The state must still be inactive,
  // so the arguments have to be checked before any of them takes effect.
  EXPECT_FALSE(critical_.read().active);
  EXPECT_EQ(store_.getValue("k"), json(nullptr));
  EXPECT_EQ(store_.vaultRoot(), root_.path().string());
}

TEST_F(CatalogueTest, UnknownCommandsAndNonObjectArgumentsFail) {
  EXPECT_EQ(call("vault_frobnicate", json::object()).payload, "Command vault_frobnicate not found");
  // An array is valid JSON but has no keys to look up, so it is refused even for a command that
  // needs no arguments. The empty string below counts as no arguments, and its "null" is the unset
  // root.
  ReplyText reply;
  dispatcher_.dispatch("vault_get_root", "[1,2]", [&](CommandReply r) { reply = asText(r); });
  EXPECT_FALSE(reply.ok);
  dispatcher_.dispatch("vault_get_root", "", [&](CommandReply r) { reply = asText(r); });
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.payload, "null");
}

TEST_F(CatalogueTest, ArgumentsNestedTooDeeplyAreRefusedWhileParsing) {
  // ~400 KB of brackets: copying or writing this recursively would overflow the stack.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  ReplyText reply;
  // The request is put together as text because `call` would need a json value of this depth, with
  // the very recursion the limit prevents.
  dispatcher_.dispatch("store_set_value", R"({"key":"k","value":)" + deep + "}",
                       [&](CommandReply r) { reply = asText(r); });
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.payload, "invalid args for command `store_set_value`: JSON nested deeper than 512 levels");
  // The refusal comes while parsing, before the handler, so the key was never stored.
  EXPECT_EQ(store_.getValue("k"), json(nullptr));

  // The deepest value allowed inside the argument object still goes through.
  std::string deepest = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  // The argument object itself takes one level, so kMaxJsonDepth - 1 brackets inside it reach the
  // limit exactly.
  dispatcher_.dispatch("store_set_value", R"({"key":"k","value":)" + deepest + "}",
                       [&](CommandReply r) { reply = asText(r); });
  EXPECT_TRUE(reply.ok) << reply.payload;
  // Reading the value back shows that it can also be stored, loaded and written out at this depth,
  // not merely parsed.
  EXPECT_EQ(call("store_get_value", {{"key", "k"}}).payload, deepest);
}

TEST_F(CatalogueTest, ARelativeVaultRootIsRefusedAndNotStored) {
  for (const char* relative : {"vault", "./vault", "../elsewhere"}) {
    EXPECT_EQ(call("vault_set_root", {{"vaultPath", relative}}).payload, "Vault root must be an absolute path");
  }
  // The store still holds no root, so the check runs before saving. A leading "./" or "../" does
  // not make a path acceptable either.
  EXPECT_EQ(store_.vaultRoot(), std::nullopt);
}

TEST_F(CatalogueTest, StoreAndRootCommandsRoundTrip) {
  // Null is among the values because it must be accepted as `value`: a null that is present
  // differs from a missing key, which is an argument error.
  for (const json& value : {json(nullptr), json(3.25), json("x"), json{{"a", {1, 2}}}}) {
    ASSERT_TRUE(call("store_set_value", {{"key", "any"}, {"value", value}}).ok);
    EXPECT_EQ(json::parse(call("store_get_value", {{"key", "any"}}).payload), value);
  }
  EXPECT_EQ(call("vault_get_root", json::object()).payload, "null");
  // This folder is not created by the test; an absolute path is enough for the root to be stored.
  call("vault_set_root", {{"vaultPath", "/some/where"}});
  EXPECT_EQ(call("vault_get_root", json::object()).payload, "\"/some/where\"");
  call("vault_set_root", {{"vaultPath", nullptr}});
  EXPECT_EQ(call("vault_get_root", json::object()).payload, "null");
  call("vault_set_root", {{"vaultPath", "/again"}});
  // Leaving the key out clears the root just as an explicit null does. "/again" is set first,
  // since otherwise a call that did nothing would pass too.
  call("vault_set_root", json::object());
  EXPECT_EQ(call("vault_get_root", json::object()).payload, "null");
}

TEST_F(CatalogueTest, CriticalStateAndDebugLog) {
  EXPECT_TRUE(call("set_critical_operation_active", {{"active", true}}).ok);
  EXPECT_TRUE(critical_.read().active);
  EXPECT_EQ(critical_.read().reason, std::nullopt);
  call("set_critical_operation_active", {{"active", true}, {"reason", "Syncing"}});
  EXPECT_EQ(critical_.read().reason, "Syncing");
  call("debug_log", {{"message", "[App] started"}});
  // The command adds the line break; the message was sent without one.
  EXPECT_EQ(log_.str(), "[App] started\n");
}

TEST_F(CatalogueTest, WithoutAWindowAppCommandsDoNothingAndTheMenuBarIsNotFound) {
  // An operation is marked as running, so this also covers commands such as "quit" that arrive in
  // the middle of one: still no event is sent.
  critical_.set(true, "Syncing");
  for (const char* command : {"lock-vault", "quit", "not-a-command"}) {
    EXPECT_EQ(call("run_app_command", {{"command", command}}).payload, "null");
  }
  EXPECT_TRUE(events_.sent.empty());
  EXPECT_EQ(call("set_menu_bar_visible", {{"visible", false}}).payload, "main window not found");
  // Arguments are checked before the window is looked up, so a wrong type is reported even though
  // there is no window.
  EXPECT_EQ(call("set_menu_bar_visible", {{"visible", "no"}}).payload.rfind("invalid args `visible`", 0), 0u);
}

TEST_F(CatalogueTest, AChangeOfTheLanguageKeyRebuildsTheMenu) {
  int rebuilds = 0;
  // Set after the commands were registered and still called, so the handlers must go on referring
  // to `services_` and not work from a copy taken at registration.
  services_.languageChanged = [&] {
    rebuilds += 1;
    // The exception must not reach the reply: the command succeeds, and the language stays stored
    // although the rebuild failed.
    throw std::runtime_error("a menu that fails to build is ignored");
  };
  // The same value under another key, so that the key alone decides about the rebuild.
  EXPECT_TRUE(call("store_set_value", {{"key", "other"}, {"value", "en-US"}}).ok);
  EXPECT_EQ(rebuilds, 0);
  EXPECT_TRUE(call("store_set_value", {{"key", "zarel-language"}, {"value", "en-US"}}).ok);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(store_.getValue("zarel-language"), json("en-US"));
}

TEST_F(CatalogueTest, FolderDialogAnswersFromTheAnswersFile) {
  // No file, a broken file and a null answer all read as cancelled.
  EXPECT_EQ(call("select_vault_directory", json::object()).payload, "null");
  // The file is rewritten between calls on the same dialogs object, so the answers have to be read
  // anew for each question.
  testing::writeFile(answersDir_.path() / "answers.json", "{not json");
  EXPECT_EQ(call("select_vault_directory", json::object()).payload, "null");
  testing::writeFile(answersDir_.path() / "answers.json", R"({"select_vault_directory": null})");
  EXPECT_EQ(call("select_vault_directory", json::object()).payload, "null");
  testing::writeFile(answersDir_.path() / "answers.json", R"({"select_vault_directory": "/home/u/Vault"})");
  EXPECT_EQ(call("select_vault_directory", json::object()).payload, "\"/home/u/Vault\"");
}

TEST(CommandDispatcher, AsyncHandlersRunOffTheLoopAndReplyThroughIt) {
  // Stands in for the main loop. Workers push to it while the test reads it, hence the mutex
  // around both.
  std::deque<std::function<void()>> loop;
  std::mutex loopMutex;
  CommandDispatcher dispatcher(2, [&](std::function<void()> task) {
    std::lock_guard lock(loopMutex);
    loop.push_back(std::move(task));
  });
  std::promise<std::thread::id> handlerThread;
  dispatcher.addAsync("slow_echo", [&](const CommandArgs& args) {
    // This has to come before set_value. The second request has no `text` and throws here; a
    // promise can be set only once, so the other order would fail with a future error and not the
    // argument error expected below.
    const std::string text = args.text("text");
    handlerThread.set_value(std::this_thread::get_id());
    return json(text);
  });

  std::optional<ReplyText> reply;
  dispatcher.dispatch("slow_echo", R"({"text":"hi"})", [&](CommandReply r) { reply = asText(r); });
  // get() also waits until the handler is running on its worker.
  EXPECT_NE(handlerThread.get_future().get(), std::this_thread::get_id());
  // The reply waits for the loop: it is posted, not delivered on the worker.
  for (int spins = 0; spins < 500; ++spins) {
    {
      std::lock_guard lock(loopMutex);
      if (!loop.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(reply.has_value());
  std::function<void()> task;
  {
    std::lock_guard lock(loopMutex);
    ASSERT_EQ(loop.size(), 1u);
    // Taken out under the lock but run after it is released, so the callback may use the loop. The
    // emptied entry stays in the queue.
    task = std::move(loop.front());
  }
  task();
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->payload, "\"hi\"");

  reply.reset();
  dispatcher.dispatch("slow_echo", "{}", [&](CommandReply r) { reply = asText(r); });
  for (int spins = 0; spins < 500; ++spins) {
    {
      std::lock_guard lock(loopMutex);
      // The emptied first task still counts, so two entries mean that the second reply has
      // arrived, and it is the one at the back.
      if (loop.size() == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    std::lock_guard lock(loopMutex);
    task = std::move(loop.back());
  }
  task();
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  // An error thrown on a worker takes the same way back through the loop as a result does.
  EXPECT_EQ(reply->payload.rfind("invalid args `text` for command `slow_echo`", 0), 0u);
}

TEST(CommandDispatcher, StoppingDropsQueuedWorkAndLetsRunningWorkReply) {
  std::deque<std::function<void()>> loop;
  std::mutex loopMutex;
  // Held by pointer so that the test can destroy the dispatcher at a chosen moment, while a
  // handler is running.
  auto dispatcher = std::make_unique<CommandDispatcher>(1, [&](std::function<void()> task) {
    std::lock_guard lock(loopMutex);
    loop.push_back(std::move(task));
  });
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> queuedRuns = 0;
  dispatcher->addAsync("running", [&](const CommandArgs&) {
    started.set_value();
    released.wait();
    return json("finished");
  });
  dispatcher->addAsync("queued", [&](const CommandArgs&) {
    ++queuedRuns;
    return json(nullptr);
  });

  std::vector<std::string> replies;
  dispatcher->dispatch("running", "", [&](CommandReply r) { replies.push_back(asText(r).payload); });
  // From here the only worker is busy, so the requests sent next are certain to stay in the queue.
  started.get_future().wait();
  // The queued requests' reply callbacks go away when their work is dropped.
  auto dropped = std::make_shared<std::promise<void>>();
  // A shared_ptr runs its deleter when the last copy goes, even if it holds null. Each queued
  // callback keeps a copy, so the promise is set once all three callbacks are gone.
  auto dropWatch = std::shared_ptr<void>(nullptr, [dropped](void*) { dropped->set_value(); });
  for (int i = 0; i < 3; ++i) {
    dispatcher->dispatch("queued", "", [&, dropWatch](CommandReply) { replies.push_back("queued"); });
  }
  auto droppedDone = dropped->get_future();
  // Gives up the test's own copy; with it, the deleter would not run before the end of the test.
  dropWatch.reset();

  // Destroying the dispatcher waits for the running handler, which waits for `release`. Done on
  // this thread, it would deadlock.
  std::thread stopper([&] { dispatcher.reset(); });
  // The queue must be seen empty before the handler is released. The other way round, the freed
  // worker could pick up a queued request.
  droppedDone.wait();
  release.set_value();
  stopper.join();

  EXPECT_EQ(queuedRuns.load(), 0);
  // The running request finished and posted its reply while the dispatcher still existed.
  ASSERT_EQ(loop.size(), 1u);
  // The dispatcher is already gone, so a posted reply must not depend on it. No lock is needed
  // after the join, as no other thread is left.
  loop.front()();
  EXPECT_EQ(replies, std::vector<std::string>{"\"finished\""});
}

}  // namespace
}  // namespace zarel
