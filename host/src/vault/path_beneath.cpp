#include "vault/path_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "main/command_error.h"
#include "vault/os_error.h"

namespace zarel {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The failure of opening `name` as a folder. A link fails as O_NOFOLLOW
// makes a link fail (ELOOP), not as "not a directory".
[[noreturn]] void failToOpenFolder(int parent, const std::string& name, int error) {
  struct stat info {};
  if (error == ENOTDIR && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    error = ELOOP;
  }
  throw CommandError(osErrorText(error));
}

}  // namespace

std::optional<PathBeneath> PathBeneath::open(const fs::path& root, const fs::path& components,
                                             bool create) {
  PathBeneath path;
  UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.valid()) throw CommandError(osErrorText(errno));
  path.folders_.push_back(std::move(rootFd));

  std::vector<std::string> names;
  for (const fs::path& component : components) names.push_back(component.string());
  if (names.empty()) return path;
  path.leaf_ = std::move(names.back());
  names.pop_back();

  for (std::string& name : names) {
    const int parent = path.parent();
    UniqueFd folder(::openat(parent, name.c_str(), kFolderFlags));
    if (!folder.valid() && errno == ENOENT) {
      if (!create) return std::nullopt;
      if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        throw CommandError(osErrorText(errno));
      }
      folder = UniqueFd(::openat(parent, name.c_str(), kFolderFlags));
    }
    if (!folder.valid()) failToOpenFolder(parent, name, errno);
    path.folders_.push_back(std::move(folder));
    path.names_.push_back(std::move(name));
  }
  return path;
}

std::optional<PathBeneath> PathBeneath::find(const fs::path& root, const fs::path& components) {
  return open(root, components, false);
}

PathBeneath PathBeneath::make(const fs::path& root, const fs::path& components) {
  return std::move(*open(root, components, true));
}

void PathBeneath::removeEmptyFolders() const {
  // rmdir refuses a folder that holds anything and anything that is not a
  // folder, so the first refusal ends the walk.
  for (size_t i = names_.size(); i > 0; --i) {
    if (::unlinkat(folders_[i - 1].get(), names_[i - 1].c_str(), AT_REMOVEDIR) != 0) return;
  }
}

}  // namespace zarel
