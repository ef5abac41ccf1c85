/*
 * Replaces a file's content by filling a temporary file in the same folder and renaming it over
 * the target. writeAtomic turns a path into an open folder descriptor and a bare name;
 * writeAtomicAt then creates, renames and cleans up relative to that descriptor, so its steps stay
 * in one folder even if the folder's path changes meanwhile. Failures of the system calls surface
 * as CommandError with the system's text.
 */
#include "vault/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "main/command_error.h"
#include "vault/os_error.h"
#include "vault/unique_fd.h"

namespace zarel {

namespace fs = std::filesystem;

std::chrono::milliseconds systemMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

void ensureParentDir(const fs::path& path) {
  // A bare "a.md" has no parent and "/" is its own parent, so both are refused; "notes/a.md"
  // passes with "notes".
  if (!path.has_parent_path() || path.parent_path() == path) {
    throw CommandError("Missing parent path");
  }
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    throw CommandError(osErrorText(ec));
  }
}

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may accept fewer bytes than offered: if it takes 4 of 10, the next pass offers the
    // remaining 6.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw CommandError(osErrorText(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

// Opens a fresh temporary sibling. Two writers in the same millisecond must
// not share a file, so an existing name moves on to the next millisecond.
std::string createTemporary(int dirFd, const std::string& name, long long millis, mode_t mode,
                            UniqueFd& fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate = name + ".tmp." + std::to_string(millis + attempt);
    // O_EXCL fails with EEXIST on an existing name, even a link. With millis 1000 and "a.tmp.1000"
    // taken, the next attempt tries "a.tmp.1001".
    fd = UniqueFd(::openat(dirFd, candidate.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) return candidate;
    if (errno != EEXIST) throw CommandError(osErrorText(errno));
  }
  throw CommandError(osErrorText(EEXIST));
}

// A replaced file keeps the permissions its owner gave it.
void keepExistingMode(int dirFd, const std::string& name, int temporaryFd) {
  struct stat existing {};
  if (::fstatat(dirFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(existing.st_mode)) return;
  // The mask drops the file type bits, so 0100600 becomes 0600; unlike the mode given to openat,
  // this one is not reduced by the umask.
  if (::fchmod(temporaryFd, existing.st_mode & 07777) != 0) throw CommandError(osErrorText(errno));
}

}  // namespace

void writeAtomicAt(int dirFd, const std::string& name, std::string_view bytes, mode_t newFileMode,
                   const MillisClock& clock) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    throw CommandError("Invalid filename");
  }
  const long long millis = clock().count();
  if (millis < 0) {
    throw CommandError("time went backwards: the system clock is before the Unix epoch");
  }

  UniqueFd fd;
  const std::string temporary = createTemporary(dirFd, name, millis, newFileMode, fd);
  try {
    // The mode is set before any byte is written, so the content of a 0600 file never sits in a
    // 0644 temporary.
    keepExistingMode(dirFd, name, fd.get());
    writeAll(fd.get(), bytes);
    // Flushing must precede the rename, or a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (::fsync(fd.get()) != 0) throw CommandError(osErrorText(errno));
    // Closing before the rename lets a late write error surface while the old target is still in
    // place.
    if (fd.close() != 0) throw CommandError(osErrorText(errno));
    if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
      throw CommandError(osErrorText(errno));
    }
  } catch (...) {
    ::unlinkat(dirFd, temporary.c_str(), 0);
    throw;
  }
  // Best effort: the rename has happened; this only hastens its durability.
  (void)::fsync(dirFd);
}

void writeAtomic(const fs::path& path, std::string_view bytes, mode_t newFileMode,
                 const MillisClock& clock) {
  ensureParentDir(path);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") throw CommandError("Invalid filename");
  UniqueFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) throw CommandError(osErrorText(errno));
  writeAtomicAt(dir.get(), name, bytes, newFileMode, clock);
}

}  // namespace zarel
