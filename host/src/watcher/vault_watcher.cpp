/*
 * Translates the changes reported by a platform watcher into JSON payloads and hands them to the
 * event sink. A new watch is fully built and running before it replaces the old one, so a failure
 * on the way leaves the old one in place. start and stop share one mutex, while events are sent
 * without it.
 */
#include "watcher/vault_watcher.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "main/command_error.h"
#include "main/utf8.h"

namespace zarel {

namespace fs = std::filesystem;

namespace {

const char* eventTypeOf(FileChangeKind kind) {
  switch (kind) {
    case FileChangeKind::Created:
      return "add";
    case FileChangeKind::Modified:
    case FileChangeKind::MovedIn:
    case FileChangeKind::Overflow:
      return "change";
    case FileChangeKind::Removed:
    case FileChangeKind::MovedOut:
      return "unlink";
  }
  return "change";
}

// A Linux file name may hold arbitrary bytes, while nlohmann's dump throws by default on text that
// is not UTF-8, hence the conversion before the path enters a payload.
std::string pathText(const fs::path& path) {
  const std::u8string bytes = path.generic_u8string();
  std::string text = toUtf8Lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The empty path of an Overflow matches neither pattern, so that change gets through.
bool isIgnored(const std::string& path) {
  return path.find(".tmp.") != std::string::npos || path.find(".DS_Store") != std::string::npos;
}

std::int64_t nowMs() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

// Equal when they name the same folder written alike: "." components and a
// trailing separator do not count.
bool sameFolder(const fs::path& a, const fs::path& b) {
  // "/v/notes/" keeps its trailing separator when normalised and so has no filename; parent_path
  // then gives "/v/notes". "/" is its own root path and stays. Nothing is read from disk: a link
  // and its target count as different folders.
  auto normal = [](const fs::path& p) {
    fs::path n = p.lexically_normal();
    return n.has_filename() || n == n.root_path() ? n : n.parent_path();
  };
  return normal(a) == normal(b);
}

}  // namespace

std::optional<nlohmann::json> vaultFileChangedPayload(const FileChange& change,
                                                       std::int64_t timestampMs) {
  std::string path = pathText(change.path);
  if (isIgnored(path)) return std::nullopt;
  return nlohmann::json{
      {"eventType", eventTypeOf(change.kind)}, {"path", std::move(path)}, {"timestamp", timestampMs}};
}

std::unique_lock<std::mutex> VaultWatcher::lock() {
  try {
    return std::unique_lock(mutex_);
  } catch (const std::system_error& error) {
    throw CommandError(std::string("Lock error: ") + error.what());
  }
}

void VaultWatcher::start(const std::string& path) {
  const auto held = lock();
  if (running_ && root_ && sameFolder(*root_, path)) return;

  // The callback captures the sink alone and not `this`; the sink has to outlive the watch.
  EventSink& events = events_;
  std::unique_ptr<FileSystemWatcher> watcher;
  try {
    watcher = createFileSystemWatcher([&events](const FileChange& change) {
      auto payload = vaultFileChangedPayload(change, nowMs());
      if (!payload) return;
      try {
        events.send(kVaultFileChangedEvent, *payload);
      } catch (...) {
        // Events are notifications: a failed delivery is dropped.
      }
    });
  } catch (const FileWatchError& error) {
    throw CommandError(std::string("Failed to create watcher: ") + error.what());
  }
  try {
    watcher->watchRecursively(path);
  } catch (const FileWatchError& error) {
    throw CommandError(std::string("Failed to watch path: ") + error.what());
  }
  // Destroys the previous watcher, whose destructor on Linux joins its thread. A delivery in
  // progress is thus waited for with the lock held, so the sink must not call start or stop from
  // send.
  running_ = std::move(watcher);
  root_ = path;
}

void VaultWatcher::stop() {
  const auto held = lock();
  running_.reset();
  root_.reset();
}

void watchStoredVaultRoot(const KeyValueStore& store, VaultWatcher& watcher) {
  try {
    if (const auto root = store.vaultRoot()) watcher.start(*root);
  } catch (const std::exception&) {
    // Start-up goes on without a watch; setting the root again retries.
  }
}

}  // namespace zarel
