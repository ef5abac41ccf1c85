#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "vault/unique_fd.h"

namespace zarel {

// Milliseconds since the Unix epoch; injectable so tests can pin the
// temporary file name.
using MillisClock = std::function<std::chrono::milliseconds()>;
std::chrono::milliseconds systemMillis();

// Permissions of a file the atomic write creates (before the umask). A file
// that already exists keeps its own.
inline constexpr mode_t kSharedFileMode = 0644;
// Files only their owner may read: the settings file, document bodies.
inline constexpr mode_t kPrivateFileMode = 0600;

// Creates the parent folder of `path` and all missing ancestors.
// Errors: "Missing parent path", OS error text.
void ensureParentDir(const std::filesystem::path& path);

// A file written in pieces beside its target `name` in the folder `dirFd`,
// as the sibling "<name>.tmp.<millis>", and renamed over the target by
// commit(), so readers see the old file or the new one, never a partial one.
// A name too long for that suffix gets a temporary no longer than itself:
// its front part with the same suffix. Whatever `name` was (a file, a
// symbolic link), it is replaced, never followed. Dropped without commit(),
// the temporary file is removed and the target is left as it was.
// Errors (CommandError): "Invalid filename", clock error text, OS error text.
class AtomicFileWriter {
 public:
  AtomicFileWriter(int dirFd, std::string name, mode_t newFileMode = kSharedFileMode,
                   const MillisClock& clock = systemMillis);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view bytes);
  // Drops what was written so far.
  void restart();
  // Sets the permissions of the file being written (and so of the target).
  void setMode(mode_t mode);
  // Flushes the bytes to disk and renames them into place.
  void commit();

  const std::string& temporaryName() const { return temporary_; }

 private:
  UniqueFd dir_;
  UniqueFd file_;
  std::string name_;
  std::string temporary_;
  bool committed_ = false;
};

// Writes `bytes` atomically as above.
void writeAtomicAt(int dirFd, const std::string& name, std::string_view bytes,
                   mode_t newFileMode = kSharedFileMode, const MillisClock& clock = systemMillis);

// The same for a path, creating its missing parent folders first.
// Errors: "Missing parent path" and those above.
void writeAtomic(const std::filesystem::path& path, std::string_view bytes,
                 mode_t newFileMode = kSharedFileMode, const MillisClock& clock = systemMillis);

}  // namespace zarel
