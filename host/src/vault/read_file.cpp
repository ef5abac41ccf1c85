/*
 * Opens regular files and reads them whole. openRegularFileAt vets the opened descriptor,
 * readAllBytes drains it, and readFileBytes chains the two.
 */
#include "vault/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "main/command_error.h"
#include "vault/os_error.h"

namespace zarel {

UniqueFd openRegularFileAt(int dirFd, const char* name, int extraFlags) {
  // Non-blocking so that opening a FIFO returns at once; it is refused below.
  UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags));
  if (!fd.valid()) throw CommandError(osErrorText(errno));
  struct stat info {};
  // The type is taken from the open descriptor, not the name, so the file checked is the file
  // read.
  if (::fstat(fd.get(), &info) != 0) throw CommandError(osErrorText(errno));
  if (S_ISDIR(info.st_mode)) throw CommandError(osErrorText(EISDIR));
  if (!S_ISREG(info.st_mode)) throw CommandError("Not a regular file");
  return fd;
}

std::string readAllBytes(int fd) {
  struct stat info {};
  const size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  // One byte beyond the expected size lets the first pass also see the end.
  std::string bytes(expected + 1, '\0');
  size_t used = 0;
  for (;;) {
    // The size is only a hint, so a growing file may fill the buffer. It must grow before the
    // read, since asking for zero bytes returns 0 and would look like the end.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CommandError(osErrorText(errno));
    }
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

bool entryExists(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  // A parent that is a regular file gives ENOTDIR, which throws instead of counting as absence.
  if (errno == ENOENT) return false;
  throw CommandError(osErrorText(errno));
}

std::string readFileBytes(const std::filesystem::path& path) {
  return readAllBytes(openRegularFileAt(AT_FDCWD, path.c_str()).get());
}

}  // namespace zarel
