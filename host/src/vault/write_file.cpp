/*
 * Drives raw POSIX calls to fill a file, giving the descriptor back before a failure leaves as a
 * CommandError.
 */
#include "vault/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "main/command_error.h"
#include "vault/os_error.h"

namespace zarel {

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  const bool ownerOnly = access == FileAccess::OwnerOnly;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  if (fd < 0) throw CommandError(osErrorText(errno));
  // A file that was there keeps its mode through open(): narrow it before
  // the first byte goes in.
  if (ownerOnly && ::fchmod(fd, 0600) != 0) {
    // close() may overwrite errno, so the cause is kept first.
    const int error = errno;
    ::close(fd);
    throw CommandError(osErrorText(error));
  }
  size_t written = 0;
  while (written < bytes.size()) {
    // A single write() may take fewer bytes than asked for, so the loop goes on behind those
    // already written.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw CommandError(osErrorText(error));
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems report a failed write as late as close().
  if (::close(fd) != 0) throw CommandError(osErrorText(errno));
}

}  // namespace zarel
