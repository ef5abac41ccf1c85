/*
 * Copies an update package over the installed program while checking its signature. Each block
 * read goes to the verifier and to a writer in the target's folder, and the copy is committed only
 * after the verifier has accepted the whole. The verifier must be fresh, since bytes fed to it
 * earlier would count as part of the package.
 */
#include "update/package_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "main/command_error.h"
#include "vault/atomic_write.h"
#include "vault/os_error.h"
#include "vault/unique_fd.h"

namespace zarel {

namespace {

constexpr mode_t kProgramMode = 0755;

UniqueFd openOrThrow(const std::filesystem::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd.valid()) throw CommandError(osErrorText(errno));
  return fd;
}

// The mask drops the file type: 0100755 becomes 0755. A target that is missing or no regular file
// gets 0755.
mode_t programMode(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kProgramMode;
  return info.st_mode & 07777;
}

}  // namespace

void installSignedPackage(const std::filesystem::path& package, const std::filesystem::path& target,
                          MinisignVerifier& verifier) {
  const UniqueFd source = openOrThrow(package, O_RDONLY);
  const UniqueFd folder = openOrThrow(target.parent_path(), O_RDONLY | O_DIRECTORY);
  const mode_t mode = programMode(target);
  AtomicFileWriter copy(folder.get(), target.filename().string(), kPrivateFileMode);
  // The writer takes the old program's permissions at once: not before the bytes checked out.
  copy.setMode(kPrivateFileMode);
  std::string buffer(1 << 16, '\0');
  while (true) {
    const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CommandError(osErrorText(errno));
    if (got == 0) break;
    const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
    verifier.update(bytes);
    copy.write(bytes);
  }
  // Throws on a mismatch, so neither the program's permissions nor the commit below is reached.
  verifier.finish();
  copy.setMode(mode);
  copy.commit();
}

}  // namespace zarel
