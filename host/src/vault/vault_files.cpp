#include "vault/vault_files.h"

#include "main/command_error.h"
#include "main/utf8.h"
#include "vault/atomic_write.h"
#include "vault/base64.h"
#include "vault/os_error.h"
#include "vault/read_file.h"
#include "vault/vault_path.h"

namespace zarel {

namespace fs = std::filesystem;

fs::path VaultFiles::root() const {
  std::optional<std::string> root = store_.vaultRoot();
  if (!root) throw CommandError("Vault root not set");
  fs::path normal = fs::path(*root).lexically_normal();
  // "/vault/" and "/vault" are the same folder; compare without the slash.
  return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

fs::path VaultFiles::resolve(std::string_view relativePath) const {
  const RelativeVaultPath relative = parseRelativeVaultPath(relativePath);
  return relative.namesRoot() ? root() : root() / relative.components;
}

bool VaultFiles::exists(std::string_view relativePath) const {
  std::error_code ec;
  return fs::exists(resolve(relativePath), ec) && !ec;
}

void VaultFiles::mkdir(std::string_view relativePath) const {
  const fs::path path = resolve(relativePath);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) throw CommandError(osErrorText(ec));
  if (!fs::is_directory(path, ec)) throw CommandError(osErrorText(EEXIST));
}

std::string VaultFiles::readText(std::string_view relativePath) const {
  std::string bytes = readFileBytes(resolve(relativePath));
  if (!isValidUtf8(bytes)) throw CommandError("stream did not contain valid UTF-8");
  return bytes;
}

void VaultFiles::writeText(std::string_view relativePath, std::string_view content) const {
  writeAtomic(resolve(relativePath), content);
}

std::string VaultFiles::readBinaryBase64(std::string_view relativePath) const {
  return encodeBase64(readBytes(relativePath));
}

void VaultFiles::writeBinaryBase64(std::string_view relativePath, std::string_view base64) const {
  const fs::path path = resolve(relativePath);
  writeAtomic(path, decodeBase64Strict(base64));
}

std::string VaultFiles::readBytes(std::string_view relativePath) const {
  return readFileBytes(resolve(relativePath));
}

void VaultFiles::writeBytes(std::string_view relativePath, std::string_view bytes) const {
  writeAtomic(resolve(relativePath), bytes);
}

void VaultFiles::rename(std::string_view fromRelativePath, std::string_view toRelativePath) const {
  const fs::path from = resolve(fromRelativePath);
  const fs::path to = resolve(toRelativePath);
  ensureParentDir(to);
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw CommandError(osErrorText(ec));
}

void VaultFiles::remove(std::string_view relativePath) const {
  // Deleting the whole vault is never asked for; refuse it rather than risk it.
  if (parseRelativeVaultPath(relativePath).namesRoot()) throw CommandError("Invalid path");
  const fs::path path = resolve(relativePath);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return;
  if (fs::is_directory(status)) {
    fs::remove_all(path, ec);
  } else {
    fs::remove(path, ec);
  }
  if (ec) throw CommandError(osErrorText(ec));
  pruneEmptyParents(path);
}

void VaultFiles::pruneEmptyParents(const fs::path& deleted) const {
  const fs::path vaultRoot = root();
  fs::path folder = deleted.parent_path();
  while (!folder.empty() && folder != vaultRoot && folder.has_parent_path() &&
         folder.parent_path() != folder) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) throw CommandError(osErrorText(ec));
    if (entries != fs::directory_iterator()) return;
    fs::remove(folder, ec);
    folder = folder.parent_path();
  }
}

}  // namespace zarel
