#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/key_value_store.h"

namespace zarel {

// File operations inside the vault folder whose root the key-value store
// remembers. Paths are vault-relative; see parseRelativeVaultPath.
class VaultFiles {
 public:
  explicit VaultFiles(const KeyValueStore& store) : store_(store) {}

  // Checks the path's shape first, then reads the root.
  // Errors: "Invalid path", "Vault root not set", store error text.
  std::filesystem::path resolve(std::string_view relativePath) const;

  bool exists(std::string_view relativePath) const;
  void mkdir(std::string_view relativePath) const;
  std::string readText(std::string_view relativePath) const;
  void writeText(std::string_view relativePath, std::string_view content) const;
  std::string readBinaryBase64(std::string_view relativePath) const;
  void writeBinaryBase64(std::string_view relativePath, std::string_view base64) const;
  // The same without base64, for bytes that stay in the host.
  std::string readBytes(std::string_view relativePath) const;
  void writeBytes(std::string_view relativePath, std::string_view bytes) const;
  void rename(std::string_view fromRelativePath, std::string_view toRelativePath) const;
  // Removes a file or folder tree, then the parent folders it left empty,
  // never the root. The root itself cannot be deleted through this call.
  void remove(std::string_view relativePath) const;

 private:
  std::filesystem::path root() const;
  void pruneEmptyParents(const std::filesystem::path& deleted) const;

  const KeyValueStore& store_;
};

}  // namespace zarel
