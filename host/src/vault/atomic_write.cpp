#include "vault/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "main/command_error.h"
#include "vault/os_error.h"

namespace zarel {

namespace fs = std::filesystem;

std::chrono::milliseconds systemMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

void ensureParentDir(const fs::path& path) {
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

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close is reported, not swallowed.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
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
fs::path createTemporary(const fs::path& path, const std::string& name, long long millis,
                         int& fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate = path.parent_path() / (name + ".tmp." + std::to_string(millis + attempt));
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return candidate;
    if (errno != EEXIST) throw CommandError(osErrorText(errno));
  }
  throw CommandError(osErrorText(EEXIST));
}

void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Best effort: the rename has happened; this only hastens its durability.
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

void writeAtomic(const fs::path& path, std::string_view bytes, const MillisClock& clock) {
  ensureParentDir(path);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    throw CommandError("Invalid filename");
  }
  const long long millis = clock().count();
  if (millis < 0) {
    throw CommandError("time went backwards: the system clock is before the Unix epoch");
  }

  int rawFd = -1;
  const fs::path temporary = createTemporary(path, name, millis, rawFd);
  FileDescriptor fd(rawFd);
  try {
    writeAll(fd.get(), bytes);
    if (::fsync(fd.get()) != 0) throw CommandError(osErrorText(errno));
    if (fd.close() != 0) throw CommandError(osErrorText(errno));
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw CommandError(osErrorText(errno));
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
  syncDirectory(path.parent_path());
}

}  // namespace zarel
