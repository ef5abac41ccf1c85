#include "vault/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "main/command_error.h"
#include "vault/os_error.h"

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

// The first `length` bytes of `name`, cut back to the start of a character.
std::string frontOf(const std::string& name, size_t length) {
  if (length >= name.size()) return name;
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return name.substr(0, length);
}

// "<name><suffix>", or when `shortened`, the front of the name that keeps
// the whole no longer than the name itself.
std::string temporaryName(const std::string& name, const std::string& suffix, bool shortened) {
  if (!shortened) return name + suffix;
  return frontOf(name, name.size() > suffix.size() ? name.size() - suffix.size() : 0) + suffix;
}

// Opens a fresh temporary sibling. Two writers in the same millisecond must
// not share a file, so an existing name moves on to the next millisecond.
// A name the folder took may still be too long with the suffix: then the
// temporary is shortened.
std::string createTemporary(int dirFd, const std::string& name, long long millis, mode_t mode,
                            UniqueFd& fd) {
  bool shortened = false;
  for (int attempt = 0; attempt < 1000;) {
    std::string candidate = temporaryName(name, ".tmp." + std::to_string(millis + attempt), shortened);
    fd = UniqueFd(::openat(dirFd, candidate.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) return candidate;
    if (errno == ENAMETOOLONG && !shortened) {
      shortened = true;
    } else if (errno == EEXIST) {
      ++attempt;
    } else {
      throw CommandError(osErrorText(errno));
    }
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

AtomicFileWriter::AtomicFileWriter(int dirFd, std::string name, mode_t newFileMode, const MillisClock& clock)
    : name_(std::move(name)) {
  if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
    throw CommandError("Invalid filename");
  }
  const long long millis = clock().count();
  if (millis < 0) {
    throw CommandError("time went backwards: the system clock is before the Unix epoch");
  }
  dir_ = UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
  if (!dir_.valid()) throw CommandError(osErrorText(errno));
  temporary_ = createTemporary(dir_.get(), name_, millis, newFileMode, file_);
  try {
    keepExistingMode(dir_.get(), name_, file_.get());
  } catch (...) {
    ::unlinkat(dir_.get(), temporary_.c_str(), 0);
    throw;
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) ::unlinkat(dir_.get(), temporary_.c_str(), 0);
}

void AtomicFileWriter::write(std::string_view bytes) { writeAll(file_.get(), bytes); }

void AtomicFileWriter::restart() {
  if (::ftruncate(file_.get(), 0) != 0 || ::lseek(file_.get(), 0, SEEK_SET) != 0) {
    throw CommandError(osErrorText(errno));
  }
}

void AtomicFileWriter::setMode(mode_t mode) {
  if (::fchmod(file_.get(), mode) != 0) throw CommandError(osErrorText(errno));
}

void AtomicFileWriter::commit() {
  if (::fsync(file_.get()) != 0) throw CommandError(osErrorText(errno));
  if (file_.close() != 0) throw CommandError(osErrorText(errno));
  if (::renameat(dir_.get(), temporary_.c_str(), dir_.get(), name_.c_str()) != 0) {
    throw CommandError(osErrorText(errno));
  }
  committed_ = true;
  // Best effort: the rename has happened; this only hastens its durability.
  (void)::fsync(dir_.get());
}

void writeAtomicAt(int dirFd, const std::string& name, std::string_view bytes, mode_t newFileMode,
                   const MillisClock& clock) {
  AtomicFileWriter writer(dirFd, name, newFileMode, clock);
  writer.write(bytes);
  writer.commit();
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
