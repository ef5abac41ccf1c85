#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarel::vaultformat {

// Read-only access to a vault folder by vault-relative paths ("/"-separated).
// Nothing here writes.
class VaultFolder {
 public:
  explicit VaultFolder(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // The bytes of a regular file, or nullopt when nothing has that name.
  // Anything else (a folder, a device, a read error) throws FormatError.
  std::optional<std::string> read(const std::string& relativePath) const;

  // Every regular file below the root, as sorted relative paths; other
  // entries that are not folders (links, devices) are listed in `others`.
  struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> others;
  };
  Listing list() const;

 private:
  std::filesystem::path root_;
};

}  // namespace zarel::vaultformat
