/*
 * Runs file operations on paths inside the vault folder. Each operation checks the shape of its
 * path, fetches the root, and walks from it to an open parent folder; the last name is then acted
 * on relative to that descriptor. Reads meet in one opener, while writes go through a temporary
 * file that replaces the target. System failures are mostly turned into CommandError from errno,
 * which therefore has to be read before another call can change it.
 */
#include "vault/vault_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "main/command_error.h"
#include "main/utf8.h"
#include "vault/atomic_write.h"
#include "vault/base64.h"
#include "vault/os_error.h"
#include "vault/path_beneath.h"
#include "vault/read_file.h"
#include "vault/vault_path.h"

namespace zarel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWithErrno(int error) { throw CommandError(osErrorText(error)); }

// Deletes the folder `name` in `parentFd` with everything in it. Links met on
// the way are removed as links; nothing is followed.
void removeTree(int parentFd, const std::string& name) {
  UniqueFd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) failWithErrno(errno);
  // closedir() will close the descriptor the stream was given, but the folder's own is still
  // needed to stat and delete the children, so the stream gets a duplicate.
  UniqueFd listing(::dup(folder.get()));
  if (!listing.valid()) failWithErrno(errno);
  DIR* entries = ::fdopendir(listing.get());
  if (!entries) failWithErrno(errno);
  // The stream owns the descriptor from here on; keeping it in the UniqueFd too would close it
  // twice.
  listing.release();
  // Children are gathered first and deleted after the listing ends, so the folder doesn't change
  // while it is being read.
  std::vector<std::pair<std::string, bool>> children;
  // readdir() returns null both at the end and on failure; only errno tells them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    struct stat info {};
    if (::fstatat(folder.get(), child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      ::closedir(entries);
      failWithErrno(error);
    }
    children.emplace_back(child, S_ISDIR(info.st_mode));
  }
  const int listError = errno;
  ::closedir(entries);
  if (listError != 0) failWithErrno(listError);
  for (const auto& [child, isFolder] : children) {
    if (isFolder) {
      // If the child has since become a link, the O_NOFOLLOW open fails and the link's target is
      // left alone.
      removeTree(folder.get(), child);
    } else if (::unlinkat(folder.get(), child.c_str(), 0) != 0 && errno != ENOENT) {
      failWithErrno(errno);
    }
  }
  if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) failWithErrno(errno);
}

}  // namespace

void VaultFiles::checkRootPath(std::string_view root) {
  if (!fs::path(root).is_absolute()) throw CommandError("Vault root must be an absolute path");
}

// Asks the store on every call and checks the answer again, so a stored relative path is refused
// before anything is opened.
fs::path VaultFiles::root() const {
  std::optional<std::string> root = store_.vaultRoot();
  if (!root) throw CommandError("Vault root not set");
  checkRootPath(*root);
  return *root;
}

bool VaultFiles::exists(std::string_view relativePath) const {
  const fs::path components = parseRelativeVaultPath(relativePath).components;
  const fs::path vaultRoot = root();
  // A malformed path or an unset root has already thrown above; from here on a failure, such as a
  // link on the way, counts as "does not exist".
  try {
    const std::optional<PathBeneath> path = PathBeneath::find(vaultRoot, components);
    if (!path) return false;
    if (path->leaf().empty()) return true;
    struct stat info {};
    // The leaf is not followed, so a link that leads nowhere still exists.
    return ::fstatat(path->parent(), path->leaf().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  } catch (const CommandError&) {
    return false;
  }
}

void VaultFiles::mkdir(std::string_view relativePath) const {
  const fs::path components = parseRelativeVaultPath(relativePath).components;
  const PathBeneath path = PathBeneath::make(root(), components);
  if (path.leaf().empty()) return;
  if (::mkdirat(path.parent(), path.leaf().c_str(), 0777) == 0) return;
  // An existing folder counts as success, which makes the call repeatable. A file or a link with
  // that name, even a link to a folder, still fails with EEXIST.
  if (errno != EEXIST) failWithErrno(errno);
  struct stat info {};
  if (::fstatat(path.parent(), path.leaf().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(info.st_mode)) {
    failWithErrno(EEXIST);
  }
}

UniqueFd VaultFiles::openForReading(std::string_view relativePath) const {
  const fs::path components = parseRelativeVaultPath(relativePath).components;
  const std::optional<PathBeneath> path = PathBeneath::find(root(), components);
  if (!path) failWithErrno(ENOENT);
  // An empty leaf means the root itself, which is a folder and has no name to open beneath its
  // parent.
  if (path->leaf().empty()) failWithErrno(EISDIR);
  return openRegularFileAt(path->parent(), path->leaf().c_str(), O_NOFOLLOW);
}

std::string VaultFiles::readText(std::string_view relativePath) const {
  std::string bytes = readBytes(relativePath);
  if (!isValidUtf8(bytes)) throw CommandError("stream did not contain valid UTF-8");
  return bytes;
}

std::string VaultFiles::readBytes(std::string_view relativePath) const {
  // The temporary descriptor lives until the end of this statement, so it stays open for the whole
  // read.
  return readAllBytes(openForReading(relativePath).get());
}

std::string VaultFiles::readBinaryBase64(std::string_view relativePath) const {
  return encodeBase64(readBytes(relativePath));
}

void VaultFiles::writeBytes(std::string_view relativePath, std::string_view bytes) const {
  const RelativeVaultPath relative = parseRelativeVaultPath(relativePath);
  if (relative.namesRoot()) throw CommandError("Invalid path");
  const PathBeneath path = PathBeneath::make(root(), relative.components);
  writeAtomicAt(path.parent(), path.leaf(), bytes);
}

std::unique_ptr<AtomicFileWriter> VaultFiles::openAtomicWriter(std::string_view relativePath) const {
  const RelativeVaultPath relative = parseRelativeVaultPath(relativePath);
  if (relative.namesRoot()) throw CommandError("Invalid path");
  const PathBeneath path = PathBeneath::make(root(), relative.components);
  // The writer duplicates the parent's descriptor, so it outlives the path, which closes its
  // folders on return.
  return std::make_unique<AtomicFileWriter>(path.parent(), path.leaf());
}

void VaultFiles::writeText(std::string_view relativePath, std::string_view content) const {
  writeBytes(relativePath, content);
}

void VaultFiles::writeBinaryBase64(std::string_view relativePath, std::string_view base64) const {
  // Path errors come before decoding errors.
  const RelativeVaultPath relative = parseRelativeVaultPath(relativePath);
  if (relative.namesRoot()) throw CommandError("Invalid path");
  const fs::path vaultRoot = root();
  // Decoding comes before make(), so bad base64 creates no folders and leaves the target
  // untouched.
  const std::string bytes = decodeBase64Strict(base64);
  const PathBeneath path = PathBeneath::make(vaultRoot, relative.components);
  writeAtomicAt(path.parent(), path.leaf(), bytes);
}

void VaultFiles::rename(std::string_view fromRelativePath, std::string_view toRelativePath) const {
  const RelativeVaultPath fromRelative = parseRelativeVaultPath(fromRelativePath);
  if (fromRelative.namesRoot()) throw CommandError("Invalid path");
  const RelativeVaultPath toRelative = parseRelativeVaultPath(toRelativePath);
  if (toRelative.namesRoot()) throw CommandError("Invalid path");
  const fs::path vaultRoot = root();
  // The source's folders are looked up before the target's are made: moving "a/x" to "b/c/x" when
  // "a" is missing fails without creating "b/c".
  const std::optional<PathBeneath> from = PathBeneath::find(vaultRoot, fromRelative.components);
  if (!from) failWithErrno(ENOENT);
  const PathBeneath to = PathBeneath::make(vaultRoot, toRelative.components);
  // An existing file at the target is replaced in one step, and a link is moved as a link.
  if (::renameat(from->parent(), from->leaf().c_str(), to.parent(), to.leaf().c_str()) != 0) {
    failWithErrno(errno);
  }
}

void VaultFiles::remove(std::string_view relativePath) const {
  const RelativeVaultPath relative = parseRelativeVaultPath(relativePath);
  // Deleting the whole vault is never asked for; refuse it rather than risk it.
  if (relative.namesRoot()) throw CommandError("Invalid path");
  const std::optional<PathBeneath> path = PathBeneath::find(root(), relative.components);
  // Something already absent counts as removed, here and for a missing leaf below.
  if (!path) return;
  struct stat info {};
  if (::fstatat(path->parent(), path->leaf().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    failWithErrno(errno);
  }
  if (S_ISDIR(info.st_mode)) {
    removeTree(path->parent(), path->leaf());
  } else if (::unlinkat(path->parent(), path->leaf().c_str(), 0) != 0) {
    failWithErrno(errno);
  }
  // After deleting "a/b/note", "b" goes if it is now empty, then "a" likewise; a folder that still
  // holds something ends the walk.
  path->removeEmptyFolders();
}

}  // namespace zarel
