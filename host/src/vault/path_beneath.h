#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vault/unique_fd.h"

namespace zarel {

// A path beneath a root folder, opened one folder at a time with O_NOFOLLOW:
// no symbolic link beneath the root is ever followed, so nothing reached
// through it lies outside the root. The root itself is opened as given and
// is never created. The last component (the leaf) is not opened; callers act
// on it relative to parent() without following it either.
class PathBeneath {
 public:
  // Nothing when a folder on the way does not exist.
  // Errors: OS error text (a symbolic link on the way fails as ELOOP does).
  static std::optional<PathBeneath> find(const std::filesystem::path& root,
                                         const std::filesystem::path& components);
  // Creates the missing folders on the way. Errors: as find().
  static PathBeneath make(const std::filesystem::path& root, const std::filesystem::path& components);

  int parent() const { return folders_.back().get(); }
  // Empty when the path names the root itself.
  const std::string& leaf() const { return leaf_; }

  // Removes the folders on the way that are empty, deepest first, up to the
  // first that is not; never the root, and never a link (only empty folders
  // can be removed this way).
  void removeEmptyFolders() const;

 private:
  static std::optional<PathBeneath> open(const std::filesystem::path& root,
                                         const std::filesystem::path& components, bool create);

  std::vector<UniqueFd> folders_;  // the root, then each folder on the way
  std::vector<std::string> names_;  // the names of those folders but the root
  std::string leaf_;
};

}  // namespace zarel
