/*
 * Gives a vault's bytes by relative path and a sorted list of what its folder holds, keeping no
 * state beyond the root path.
 */
#include "vaultformat/vault_folder.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "main/command_error.h"
#include "vault/read_file.h"
#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

namespace fs = std::filesystem;

std::optional<std::string> VaultFolder::read(const std::string& relativePath) const {
  const fs::path path = root_ / relativePath;
  try {
    // A missing name is the one case that gives nullopt; something that is there but does not open
    // as a regular file throws, so callers can tell absent from unreadable.
    if (!entryExists(path)) return std::nullopt;
    // A link is not followed: the vault's own files are never links.
    return readAllBytes(openRegularFileAt(AT_FDCWD, path.c_str(), O_NOFOLLOW).get());
  } catch (const CommandError& error) {
    throw FormatError(relativePath + " cannot be read: " + error.what());
  }
}

VaultFolder::Listing VaultFolder::list() const {
  Listing listing;
  std::error_code ec;
  fs::recursive_directory_iterator it(root_, fs::directory_options::none, ec);
  if (ec) throw FormatError("The vault folder cannot be listed: " + ec.message());
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) throw FormatError("The vault folder cannot be listed: " + ec.message());
    // Looks at the entry itself, so a link to a regular file counts as a link and lands in
    // `others`.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) throw FormatError("The vault folder cannot be listed: " + ec.message());
    const std::string relative = it->path().lexically_relative(root_).generic_string();
    // Only the folder's own name is left out: the iterator still descends into it, so "a/b" is
    // listed, while an empty folder leaves no trace.
    if (fs::is_directory(status)) continue;
    (fs::is_regular_file(status) ? listing.files : listing.others).push_back(relative);
  }
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.others.begin(), listing.others.end());
  return listing;
}

}  // namespace zarel::vaultformat
