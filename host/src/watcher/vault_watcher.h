#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/event_sink.h"
#include "store/key_value_store.h"
#include "watcher/file_system_watcher.h"

namespace zarel {

inline constexpr const char* kVaultFileChangedEvent = "vault-file-changed";

// The "vault-file-changed" payload {eventType, path, timestamp} for one
// change, or nothing when the change is not worth reporting: temporary files
// of atomic writes (".tmp." anywhere in the path) and ".DS_Store" files.
//   created → "add"; written → "change"; deleted → "unlink";
//   renamed away → "unlink"; renamed into place → "change" (how file-sync
//   tools and atomic writes replace a file);
//   dropped changes → "change" with the empty path: reread everything.
// `path` is relative to the vault root with "/" separators.
std::optional<nlohmann::json> vaultFileChangedPayload(const FileChange& change,
                                                       std::int64_t timestampMs);

// Watches the vault folder and sends "vault-file-changed" events. Start and
// stop are serialised by one lock; the events leave from the watch's own
// thread, outside the lock. Destroying it stops the watch.
class VaultWatcher {
 public:
  explicit VaultWatcher(EventSink& events) : events_(events) {}
  VaultWatcher(const VaultWatcher&) = delete;
  VaultWatcher& operator=(const VaultWatcher&) = delete;

  // Watches `path` in place of the running watch; the same folder again
  // changes nothing. Errors (CommandError), after which the running watch,
  // if any, continues: "Lock error: …", "Failed to create watcher: …",
  // "Failed to watch path: …".
  void start(const std::string& path);
  // Ends the running watch, if any. Error: "Lock error: …".
  void stop();

 private:
  std::unique_lock<std::mutex> lock();

  EventSink& events_;
  std::mutex mutex_;
  std::unique_ptr<FileSystemWatcher> running_;
  std::optional<std::filesystem::path> root_;
};

// Start-up: watches the stored vault root when there is one. A failure to
// read the store or to watch leaves the watcher idle.
void watchStoredVaultRoot(const KeyValueStore& store, VaultWatcher& watcher);

}  // namespace zarel
