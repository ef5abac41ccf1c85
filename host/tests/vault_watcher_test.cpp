// The vault watcher against real folders and the real inotify watcher.
// Waits are bounded; the absence of an event is checked by a marker file
// written afterwards: changes are reported in order, so once the marker's
// event is in, anything reported earlier is in too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "main/command_catalogue.h"
#include "test_support.h"
#include "vault/atomic_write.h"
#include "watcher/vault_watcher.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::errorOf;
using testing::TempDir;
using testing::writeFile;

// Runs a real watcher on temporary folders and checks which events reach a recording sink, first
// directly and later through the host commands that start and stop the watch. Changes made by a
// test are picked up on the watcher's thread and land in the sink, which the test thread waits on
// and reads under a shared lock. To prove that something was not reported, a test first settles on
// the watched root and only then looks at the lines. One test leaves the watcher out and checks
// how a single change becomes a payload.
constexpr auto kWaitLimit = 10s;

// Records events as "eventType path" lines from whichever thread sends them.
// While held, send() blocks, as a busy page channel would.
class EventLog : public EventSink {
 public:
  // Called by the watcher, so everything it touches is guarded by `mutex_`. The payload and its
  // line are added under one lock, which keeps both lists in the same order and of the same
  // length.
  void send(const std::string& name, const json& payload) override {
    std::unique_lock lock(mutex_);
    if (held_) {
      blocked_ = true;
      arrived_.notify_all();
      // The wait gives up the mutex while it sleeps. That lets the test go on reading the log and
      // lets `release()` take the lock to end the wait. The event itself is recorded only after
      // that.
      released_.wait(lock, [this] { return !held_; });
    }
    payloads_.push_back(payload);
    // An event under another name becomes a line of its own, since looking up `eventType` and
    // `path` in a payload of unknown shape could throw on the watcher's thread.
    lines_.push_back(name == kVaultFileChangedEvent
                         ? payload["eventType"].get<std::string>() + " " + payload["path"].get<std::string>()
                         : "unexpected event " + name);
    seen_.insert(lines_.back());
    arrived_.notify_all();
  }

  // True once every line of `expected` has arrived.
  bool waitFor(const std::vector<std::string>& expected) {
    std::unique_lock lock(mutex_);
    // Looks at what arrived since the last `clear()`, including lines that came before this call.
    // Order and repetition play no part, so tests that care about them look at `lines()`
    // afterwards. On a timeout it returns false.
    return arrived_.wait_for(lock, kWaitLimit, [&] {
      return std::all_of(expected.begin(), expected.end(),
                         [&](const std::string& line) { return seen_.count(line) != 0; });
    });
  }

  // Returns a copy, as the watcher may add lines while the caller is still looking at them.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  std::vector<json> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }

  // Forgets the recorded events, so a later wait cannot be met by an old line. An event still on
  // its way lands after the clearing, which is why tests wait for earlier changes first. The held
  // and blocked flags are left alone.
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    seen_.clear();
    payloads_.clear();
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }

  // True once a send is waiting for release().
  bool waitUntilBlocked() {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, kWaitLimit, [this] { return blocked_; });
  }

  // Does no harm when nothing is held, so the fixture can call it at the end of every test. The
  // flag is changed under the lock, so a send about to wait cannot miss it.
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable released_;
  bool held_ = false;
  // Set by the first send that had to wait and not reset afterwards, so it answers whether a send
  // has ever been blocked, not whether one is blocked now.
  bool blocked_ = false;
  std::vector<std::string> lines_;
  // The distinct entries of `lines_`, kept for quick lookup in `waitFor`. Both must be filled and
  // cleared together.
  std::set<std::string> seen_;
  std::vector<json> payloads_;
};

// Compares whole lines, so "change " counts only events for the root itself, whose path is empty,
// and not changes of files below it.
int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Searches for a fragment anywhere in a line, which also catches a file reported under an
// unexpected folder or event type.
bool anyMentions(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class VaultWatcherTest : public ::testing::Test {
 protected:
  // A test that stops early must not leave the watcher's thread blocked.
  ~VaultWatcherTest() override { events_.release(); }

  // Writes a new file in `root` and waits for its event: afterwards every
  // earlier change under the watched root has been reported.
  void settle(const fs::path& root) {
    // Each marker needs a fresh name. Writing an existing file again would bring a change and not
    // an add, and an add already recorded would end the wait at once. `root` must be the folder
    // being watched, because the expected path is the bare name.
    const std::string name = "marker-" + std::to_string(++markers_);
    writeFile(root / name, "m");
    // A failed assertion returns from this helper only. The calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(events_.waitFor({"add " + name})) << "no event for " << name;
  }

  TempDir vault_;
  TempDir elsewhere_;
  EventLog events_;
  // Declared after `events_` and the folders, and so destroyed before them: the sink it refers to
  // outlives it.
  VaultWatcher watcher_{events_};
  int markers_ = 0;
};

TEST_F(VaultWatcherTest, ReportsCreationChangeAndDeletionBelowTheRoot) {
  // Made before the watch starts, so it is among the folders watched from the beginning and brings
  // no event of its own. The check that the first line is the file's add relies on that.
  fs::create_directories(vault_.path() / "notes");
  const auto before = std::chrono::system_clock::now();
  watcher_.start(vault_.path().string());

  writeFile(vault_.path() / "notes" / "a.md", "one");
  ASSERT_TRUE(events_.waitFor({"add notes/a.md", "change notes/a.md"}));
  // The stream is a temporary, closed at the end of this statement, so the appended text is on
  // disk before the file is removed.
  std::ofstream(vault_.path() / "notes" / "a.md", std::ios::app) << " two";
  fs::remove(vault_.path() / "notes" / "a.md");
  ASSERT_TRUE(events_.waitFor({"unlink notes/a.md"}));

  const auto lines = events_.lines();
  EXPECT_EQ(lines.front(), "add notes/a.md");
  EXPECT_EQ(lines.back(), "unlink notes/a.md");
  // One change from the first write and at least one from the append. Only a lower bound is
  // certain, as a single write may bring more than one event.
  EXPECT_GE(count(lines, "change notes/a.md"), 2);

  const json first = events_.payloads().front();
  EXPECT_EQ(first.size(), 3u);
  const auto sentAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(first["timestamp"].get<std::int64_t>()));
  // The timestamp has whole milliseconds, so the start time is rounded down to match. Otherwise a
  // start at 5000.7 ms and an event at 5000.8 ms, stamped 5000, would seem to be out of order.
  EXPECT_GE(sentAt, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
  EXPECT_LE(sentAt, std::chrono::system_clock::now());
}

TEST_F(VaultWatcherTest, NewFoldersAreWatchedAtEveryDepth) {
  watcher_.start(vault_.path().string());

  // The file lands before the watcher can have seen its folders.
  writeFile(vault_.path() / "a" / "b" / "c" / "deep.md", "x");
  // By the time the watcher hears of `a`, the folders below it may already be filled, and no event
  // will come for what is in them. It has to look into each new folder and report what it finds.
  ASSERT_TRUE(events_.waitFor({"add a", "add a/b", "add a/b/c", "add a/b/c/deep.md"}));

  events_.clear();
  // Shows that the folders found on the way are now watched themselves, not merely listed once.
  writeFile(vault_.path() / "a" / "b" / "c" / "later.md", "y");
  fs::remove_all(vault_.path() / "a");
  EXPECT_TRUE(events_.waitFor({"add a/b/c/later.md", "unlink a/b/c/later.md", "unlink a/b/c", "unlink a"}));
}

TEST_F(VaultWatcherTest, RenamesReportBothEndsAndMovedFoldersStayWatched) {
  writeFile(vault_.path() / "a.md", "a");
  writeFile(vault_.path() / "old" / "inside.md", "i");
  writeFile(elsewhere_.path() / "incoming.md", "from a sync tool");
  writeFile(elsewhere_.path() / "folder-in" / "x.md", "x");
  watcher_.start(vault_.path().string());

  // Four kinds of rename: a file within the vault, a file coming in, a folder within the vault and
  // a folder coming in. The arriving end is a change, not an add, even for a name that is new to
  // the vault.
  fs::rename(vault_.path() / "a.md", vault_.path() / "b.md");
  fs::rename(elsewhere_.path() / "incoming.md", vault_.path() / "incoming.md");
  fs::rename(vault_.path() / "old", vault_.path() / "new");
  fs::rename(elsewhere_.path() / "folder-in", vault_.path() / "folder-in");
  // The content of a folder from outside is reported as added, since the vault has not seen it
  // before.
  ASSERT_TRUE(events_.waitFor({"unlink a.md", "change b.md", "change incoming.md", "unlink old", "change new",
                               "change folder-in", "add folder-in/x.md"}));

  // The folder kept its identity when it was renamed, so the watcher must have moved its record
  // along: the event has to name `new`, not `old`.
  writeFile(vault_.path() / "new" / "made-after.md", "n");
  writeFile(vault_.path() / "folder-in" / "made-after.md", "n");
  EXPECT_TRUE(events_.waitFor({"add new/made-after.md", "add folder-in/made-after.md"}));

  // A folder moved out of the vault is no longer the vault's business.
  fs::rename(vault_.path() / "new", elsewhere_.path() / "gone");
  // Waits until the watcher has dealt with the departure. Only then is the file written in the
  // folder's new place, where a watch still attached to it would report it.
  ASSERT_TRUE(events_.waitFor({"unlink new"}));
  events_.clear();
  writeFile(elsewhere_.path() / "gone" / "after-leaving.md", "n");
  settle(vault_.path());
  EXPECT_FALSE(anyMentions(events_.lines(), "after-leaving")) << ::testing::PrintToString(events_.lines());
}

TEST_F(VaultWatcherTest, TemporaryFilesAndDsStoreAreNeverReported) {
  fs::create_directory(vault_.path() / "docs");
  watcher_.start(vault_.path().string());

  writeAtomic(vault_.path() / "docs" / "d_1.enc", "sealed");
  // A name so long that its temporary is shortened still hides the temporary.
  const std::string longName(250, 'n');
  // Linux allows 255 bytes in a file name. With 250 taken, ".tmp." alone fills the rest, so the
  // temporary cannot carry the full target name.
  writeAtomic(vault_.path() / "docs" / longName, "sealed");
  // The folder `sub` is made along with the file and is reported as usual; only the file in it is
  // hidden.
  writeFile(vault_.path() / "sub" / ".DS_Store", "finder");
  // Covers creation, writing and removal of a temporary, none of which may show.
  writeFile(vault_.path() / "x.md.tmp.17", "partial");
  fs::remove(vault_.path() / "x.md.tmp.17");
  settle(vault_.path());

  const auto lines = events_.lines();
  EXPECT_FALSE(anyMentions(lines, ".tmp.")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(anyMentions(lines, ".DS_Store")) << ::testing::PrintToString(lines);
  // The atomic write shows as one change of its target: the rename into place.
  EXPECT_EQ(count(lines, "change docs/d_1.enc"), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(count(lines, "change docs/" + longName), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(count(lines, "add sub"), 1);
}

TEST_F(VaultWatcherTest, SymbolicLinksAreReportedButNeverFollowedOutOfTheVault) {
  // One link exists when the watch starts and the other appears while it runs, so both ways of
  // coming across a folder are covered.
  fs::create_directory_symlink(elsewhere_.path(), vault_.path() / "linked-before");
  watcher_.start(vault_.path().string());
  fs::create_directory_symlink(elsewhere_.path(), vault_.path() / "linked-after");
  ASSERT_TRUE(events_.waitFor({"add linked-after"}));

  writeFile(elsewhere_.path() / "outside.md", "not in the vault");
  fs::create_directory(elsewhere_.path() / "outside-folder");
  settle(vault_.path());
  // Neither link name contains "outside", so a match could only come from the target folder, for
  // instance as `linked-after/outside.md`.
  EXPECT_FALSE(anyMentions(events_.lines(), "outside")) << ::testing::PrintToString(events_.lines());
}

TEST_F(VaultWatcherTest, StartingAgainOnTheSameFolderKeepsTheWatch) {
  watcher_.start(vault_.path().string());
  // The same folder in other spellings, with a trailing slash and with `/./`. If they were taken
  // for other roots and watched side by side, the file below would be reported more than once.
  watcher_.start(vault_.path().string() + "/");
  watcher_.start((vault_.path() / "." / "").string());

  writeFile(vault_.path() / "once.md", "1");
  settle(vault_.path());
  EXPECT_EQ(count(events_.lines(), "add once.md"), 1) << ::testing::PrintToString(events_.lines());
}

TEST_F(VaultWatcherTest, AnotherRootReplacesTheWatchAndStopEndsIt) {
  TempDir second;
  watcher_.start(vault_.path().string());
  watcher_.start(second.path().string());
  writeFile(vault_.path() / "old-root.md", "o");
  writeFile(second.path() / "new-root.md", "n");
  // The marker goes into the second root, as its event only arrives if that folder is now watched.
  // By then a leftover watch on the first would have reported the earlier `old-root.md`.
  settle(second.path());
  EXPECT_FALSE(anyMentions(events_.lines(), "old-root")) << ::testing::PrintToString(events_.lines());
  EXPECT_EQ(count(events_.lines(), "add new-root.md"), 1);

  watcher_.stop();
  // Stopping twice is allowed, and the watcher can be started again afterwards.
  watcher_.stop();
  // Written while nothing is watched. The new watch is on the other folder, so this name could
  // only show up if the stopped one were still running.
  writeFile(second.path() / "after-stop.md", "s");
  watcher_.start(vault_.path().string());
  settle(vault_.path());
  EXPECT_FALSE(anyMentions(events_.lines(), "after-stop")) << ::testing::PrintToString(events_.lines());
}

TEST_F(VaultWatcherTest, AFolderThatCannotBeWatchedFailsAndKeepsTheRunningWatch) {
  watcher_.start(vault_.path().string());
  writeFile(elsewhere_.path() / "plain-file", "x");

  const std::vector<std::pair<fs::path, std::string>> cases = {
      {elsewhere_.path() / "missing", "Failed to watch path: No such file or directory (os error 2)"},
      {elsewhere_.path() / "plain-file", "Failed to watch path: Not a directory (os error 20)"},
  };
  for (const auto& [path, error] : cases) {
    // The text carries the system's error number, 2 for a missing path and 20 for a file where a
    // folder is needed. Both attempts are made while the first watch runs.
    EXPECT_EQ(errorOf([&] { watcher_.start(path.string()); }), error);
  }
  writeFile(vault_.path() / "still-watched.md", "w");
  EXPECT_TRUE(events_.waitFor({"add still-watched.md"}));
}

// The kernel's queue overflows while the page channel is busy: the watcher
// says so with a change of the root and picks up folders it never heard of.
TEST_F(VaultWatcherTest, AnOverflowIsReportedAsAChangeOfEverythingAndWatchingGoesOn) {
  // The fallback stays in place if the kernel's setting cannot be opened.
  int queueLimit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
  ASSERT_LT(queueLimit, 200000) << "the kernel's event queue is too long to overflow in a test";
  fs::create_directory(vault_.path() / "burst");
  watcher_.start(vault_.path().string());

  // Once its thread is stuck in `send()`, the watcher no longer empties the kernel's queue.
  events_.hold();
  writeFile(vault_.path() / "first.md", "1");
  // The burst must not begin earlier, or the watcher could read part of it away and the queue
  // might never fill.
  ASSERT_TRUE(events_.waitUntilBlocked());
  // Runs from 0 up to and including the limit, so a limit of 16384 makes 16385 files. Each brings
  // at least one event, and their names differ, so the kernel cannot merge them.
  for (int i = 0; i <= queueLimit; ++i) std::ofstream(vault_.path() / "burst" / std::to_string(i));
  // Made when the queue is already full, so their events are lost. The watcher can learn of them
  // only by looking through the tree again.
  fs::create_directories(vault_.path() / "unseen" / "deeper");
  events_.release();

  // The empty path after the blank stands for the root, meaning that anything may have changed.
  ASSERT_TRUE(events_.waitFor({"change "}));
  writeFile(vault_.path() / "unseen" / "deeper" / "found.md", "f");
  EXPECT_TRUE(events_.waitFor({"add unseen/deeper/found.md"}));
}

// The vault folder goes away (a restore swapping folders, a file-sync tool,
// the user) and a folder is at its path again: the watch follows the path.
TEST_F(VaultWatcherTest, AVaultFolderThatGoesAndComesBackIsWatchedAgain) {
  // One level below the temporary folder, so that it can be deleted or moved while its parent
  // stays.
  const fs::path root = vault_.path() / "vault";
  const std::vector<std::pair<std::string, std::function<void()>>> ways = {
      {"deleted, then made again",
       [&] {
         fs::remove_all(root);
         fs::create_directory(root);
       }},
      {"moved away, then made again",
       [&] {
         // The moved folder lives on elsewhere, and a kernel watch belongs to the folder, not to
         // its path. The watcher has to let go of it, which the check near the end of the loop
         // tests.
         fs::rename(root, elsewhere_.path() / "moved-away");
         fs::create_directory(root);
       }},
      {"replaced by a folder moved into its place",
       [&] {
         // Filled before it moves into place, so its file is there from the moment the folder
         // appears and brings no event of its own.
         writeFile(elsewhere_.path() / "staged" / "restored.md", "r");
         fs::remove_all(root);
         fs::rename(elsewhere_.path() / "staged", root);
       }},
  };
  for (const auto& [way, replace] : ways) {
    SCOPED_TRACE(way);
    fs::create_directories(root / "docs");
    watcher_.start(root.string());
    // Makes sure the watch is running before the folder is taken away. Clearing then limits the
    // counts below to what follows the replacement.
    settle(root);
    events_.clear();

    replace();
    // Starting again on the same path is no new watch and no lost one.
    watcher_.start(root.string());
    // The marker arrives only once the folder now at this path is being watched.
    settle(root);
    writeFile(root / "once.md", "o");
    // The new folder has no `docs`, so it is made again here and must be watched like any other
    // new folder. A record left over from the old `docs` must not get in the way.
    writeFile(root / "docs" / "after.md", "a");
    ASSERT_TRUE(events_.waitFor({"add once.md", "add docs/after.md"}));
    // A second report of `once.md` would be in by now, which makes the count below meaningful.
    settle(root);
    EXPECT_EQ(count(events_.lines(), "add once.md"), 1) << ::testing::PrintToString(events_.lines());
    // What the new folder held when it came is reported as new.
    if (fs::exists(root / "restored.md")) EXPECT_EQ(count(events_.lines(), "add restored.md"), 1);
    // The page was told to read everything again.
    EXPECT_GE(count(events_.lines(), "change "), 1) << ::testing::PrintToString(events_.lines());

    // True only in the round that moved the folder away. It is deleted at the end of this block,
    // so that the next round does not come in here.
    if (fs::exists(elsewhere_.path() / "moved-away")) {
      writeFile(elsewhere_.path() / "moved-away" / "left-behind.md", "l");
      settle(root);
      EXPECT_FALSE(anyMentions(events_.lines(), "left-behind")) << ::testing::PrintToString(events_.lines());
      fs::remove_all(elsewhere_.path() / "moved-away");
    }
    // Stopped before the folder is removed, so that the clean-up is not taken for another
    // disappearance and brings no events into the next round.
    watcher_.stop();
    fs::remove_all(root);
    events_.clear();
  }
}

TEST(VaultFileChangedPayload, MapsKindsAndPathsAndDropsTemporaryFiles) {
  struct Case {
    FileChangeKind kind;
    std::string path;
    // Event type and path as sent to the page, or nothing when the change must not be reported.
    std::optional<std::pair<std::string, std::string>> expected;
  };
  // Besides the kinds, the rows fix how paths are cleaned: backslashes become slashes, and the
  // byte ff, which is not valid UTF-8, becomes the replacement character. The last rows are
  // dropped whatever their kind, and `.tmp.folder/a.md` shows that the marker counts in a folder's
  // name too.
  const std::vector<Case> cases = {
      {FileChangeKind::Created, "notes/a.md", std::pair{"add", "notes/a.md"}},
      {FileChangeKind::Modified, "manifest.enc", std::pair{"change", "manifest.enc"}},
      {FileChangeKind::Removed, "docs/d_1.enc", std::pair{"unlink", "docs/d_1.enc"}},
      {FileChangeKind::MovedOut, "a.md", std::pair{"unlink", "a.md"}},
      {FileChangeKind::MovedIn, "b.md", std::pair{"change", "b.md"}},
      {FileChangeKind::Overflow, "", std::pair{"change", ""}},
      {FileChangeKind::Created, "back\\slash.md", std::pair{"add", "back/slash.md"}},
      {FileChangeKind::Created, "bad\xff.md", std::pair{"add", "bad\xef\xbf\xbd.md"}},
      {FileChangeKind::Created, "x.md.tmp.17", std::nullopt},
      {FileChangeKind::MovedOut, "docs/d_1.enc.tmp.1700000000000", std::nullopt},
      {FileChangeKind::Modified, "sub/.DS_Store", std::nullopt},
      {FileChangeKind::Created, ".tmp.folder/a.md", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto payload = vaultFileChangedPayload({c.kind, c.path}, 1234);
    if (!c.expected) {
      EXPECT_FALSE(payload) << c.path;
      continue;
    }
    ASSERT_TRUE(payload) << c.path;
    // Comparing the serialised text also catches a missing or additional field. The order in which
    // the fields are written does not matter, as the JSON library sorts object keys.
    EXPECT_EQ(payload->dump(), json({{"eventType", c.expected->first},
                                     {"path", c.expected->second},
                                     {"timestamp", 1234}})
                                   .dump())
        << c.path;
  }
}

class WatcherCommandsTest : public VaultWatcherTest {
 protected:
  // Members are built in the order they are declared below, with the sink and the watcher of the
  // base class already there. `appData_` comes before the stores that ask for its path, and
  // `services_` comes last because it is made from all the others.
  WatcherCommandsTest()
      : store_([this] { return appData_.path(); }),
        vault_files_(store_),
        documents_([this] { return appData_.path(); }),
        dispatcher_(1, [](std::function<void()>) {}),
        services_{store_, vault_files_, documents_, critical_, events_, dialogs_, opener_, log_, watcher_} {
    registerHostCommands(dispatcher_, services_);
  }

  // Runs one command by name and returns its reply as text. The reply is read as soon as
  // `dispatch` returns, so this suits only commands that answer before then.
  testing::ReplyText call(const std::string& name, const json& args = json::object()) {
    testing::ReplyText out;
    dispatcher_.dispatch(name, args.dump(), [&](CommandReply reply) { out = testing::asText(reply); });
    return out;
  }

  TempDir appData_;
  KeyValueStore store_;
  VaultFiles vault_files_;
  DocumentFiles documents_;
  CriticalOperationState critical_;
  NoDialogs dialogs_;
  NoUrlOpener opener_;
  std::ostringstream log_;
  CommandDispatcher dispatcher_;
  HostServices services_;
};

TEST_F(WatcherCommandsTest, SettingTheRootMovesTheWatchAndClearingItStops) {
  TempDir second;
  ASSERT_TRUE(call("vault_set_root", {{"vaultPath", vault_.path().string()}}).ok);
  ASSERT_TRUE(call("vault_write_text", {{"relativePath", "a.md"}, {"content", "hi"}}).ok);
  // Written through the command, the new file appears as a change and not an add, just like the
  // atomic write tested above.
  ASSERT_TRUE(events_.waitFor({"change a.md"}));

  ASSERT_TRUE(call("vault_set_root", {{"vaultPath", second.path().string()}}).ok);
  // Nobody watches the first root at this point. The file stays there, so when that folder is
  // watched again below, a file that already existed must not be reported as new.
  writeFile(vault_.path() / "first-root.md", "1");
  settle(second.path());

  // A null path clears the root and must end the watch as well. `after-clearing.md` is then
  // written into a folder that was watched until now.
  ASSERT_TRUE(call("vault_set_root", {{"vaultPath", nullptr}}).ok);
  writeFile(second.path() / "after-clearing.md", "2");
  ASSERT_TRUE(call("start_vault_watcher", {{"path", vault_.path().string()}}).ok);
  settle(vault_.path());

  const auto lines = events_.lines();
  EXPECT_FALSE(anyMentions(lines, "first-root")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(anyMentions(lines, "after-clearing")) << ::testing::PrintToString(lines);

  ASSERT_TRUE(call("stop_vault_watcher").ok);
  EXPECT_TRUE(call("stop_vault_watcher").ok);
}

TEST_F(WatcherCommandsTest, AWatcherFailureFailsTheCommandButTheRootStaysStored) {
  ASSERT_TRUE(call("vault_set_root", {{"vaultPath", vault_.path().string()}}).ok);
  const std::string missing = (elsewhere_.path() / "missing").string();

  const testing::ReplyText reply = call("vault_set_root", {{"vaultPath", missing}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.payload, "Failed to watch path: No such file or directory (os error 2)");
  // The new root is stored even though the command failed, so the stored root and the watched one
  // differ from here on.
  EXPECT_EQ(store_.vaultRoot(), missing);
  EXPECT_EQ(call("start_vault_watcher", {{"path", missing}}).payload, reply.payload);
  // Without a path the command is refused; it does not fall back on the stored root.
  EXPECT_FALSE(call("start_vault_watcher").ok);

  // The watch of the first root went on.
  settle(vault_.path());
}

TEST_F(WatcherCommandsTest, StartUpWatchesTheStoredRootAndGoesOnWithoutABadOne) {
  // Set directly in the store, which starts no watch. The call after it has to read the root and
  // start one, as happens when the program comes up.
  store_.setVaultRoot(vault_.path().string());
  watchStoredVaultRoot(store_, watcher_);
  settle(vault_.path());

  // A watcher of its own, so the failed starts below cannot disturb the one already running.
  VaultWatcher other(events_);
  store_.setVaultRoot((elsewhere_.path() / "missing").string());
  EXPECT_NO_THROW(watchStoredVaultRoot(store_, other));
  // Replaces the store file with text that is not JSON. Start-up must get past this too, without
  // an exception.
  writeFile(appData_.path() / kStoreFileName, "not json");
  EXPECT_NO_THROW(watchStoredVaultRoot(store_, other));
}

}  // namespace
}  // namespace zarel
