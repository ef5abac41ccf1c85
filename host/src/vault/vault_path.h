#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarel {

// A vault-relative path checked for shape only: its normal components, with
// "." and empty components dropped. Either "/" or "\" separates components.
struct RelativeVaultPath {
  std::filesystem::path components;
  // True when the text names the vault root itself ("", ".", "./.").
  bool namesRoot() const { return components.empty(); }
};

// Fails with "Invalid path" for a leading separator, a drive or network
// prefix, a ".." component or a NUL byte. Does not read the vault root.
RelativeVaultPath parseRelativeVaultPath(std::string_view text);

}  // namespace zarel
