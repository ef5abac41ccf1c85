#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zarel {

// What happened at one path below a watched folder.
enum class FileChangeKind {
  Created,   // a file or folder appeared; the contents of a new folder are reported too
  Modified,  // a file's content was written
  Removed,   // a file or folder was deleted
  MovedOut,  // a rename took the file or folder away from this path
  MovedIn,   // a rename put a file or folder at this path (possibly replacing one)
  Overflow,  // the system dropped changes: anything below the root may have changed
};

struct FileChange {
  FileChangeKind kind;
  // Relative to the watched folder; empty for Overflow.
  std::filesystem::path path;
};

using FileChangeHandler = std::function<void(const FileChange&)>;

// Carries the operating system's message.
class FileWatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A recursive watch on one folder that reports from a thread of its own.
// Symbolic links below the folder are reported as entries but never followed.
// Destroying the watcher ends the watch and joins its thread: no report
// starts after the destructor returns.
class FileSystemWatcher {
 public:
  virtual ~FileSystemWatcher() = default;

  // Watches `root` and every folder below it, folders made later included,
  // then starts reporting. Called once. Throws FileWatchError.
  virtual void watchRecursively(const std::filesystem::path& root) = 0;
};

// The platform's watcher (inotify on Linux). Throws FileWatchError.
std::unique_ptr<FileSystemWatcher> createFileSystemWatcher(FileChangeHandler onChange);

}  // namespace zarel
