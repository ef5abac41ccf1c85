#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// Writes `bytes` to a sibling "<name>.tmp.<millis>" in the folder `dirFd`,
// flushes it to disk and renames it over `name`, so readers see the old file
// or the new one, never a partial one. Whatever `name` was (a file, a
// symbolic link), it is replaced, never followed. On failure the temporary
// file is removed and the target is left as it was. Errors: "Invalid
// filename", clock error text, OS error text.
void writeAtomicAt(int dirFd, const std::string& name, std::string_view bytes,
                   mode_t newFileMode = kSharedFileMode, const MillisClock& clock = systemMillis);

// The same for a path, creating its missing parent folders first.
// Errors: "Missing parent path" and those above.
void writeAtomic(const std::filesystem::path& path, std::string_view bytes,
                 mode_t newFileMode = kSharedFileMode, const MillisClock& clock = systemMillis);

}  // namespace zarel
