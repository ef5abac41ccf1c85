#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zarel {

inline constexpr const char* kStoreFileName = "zarel-state.json";
inline constexpr const char* kLegacyStoreFileName = "kesti-state.json";
inline constexpr const char* kVaultPathKey = "vaultPath";

// The host's small settings file in the application-data folder. Nothing is
// cached: every read loads the file and every change saves all of it. A file
// that fails to parse is never replaced; reads and changes fail until it is
// mended by hand.
class KeyValueStore {
 public:
  using DirectoryResolver = std::function<std::filesystem::path()>;
  explicit KeyValueStore(DirectoryResolver resolveDirectory);

  // The `entries` map (an object). Errors: folder, read or parse error text.
  nlohmann::json loadEntries() const;
  void saveEntries(const nlohmann::json& entries) const;

  nlohmann::json getValue(const std::string& key) const;
  void setValue(const std::string& key, const nlohmann::json& value) const;

  std::optional<std::string> vaultRoot() const;
  void setVaultRoot(const std::optional<std::string>& root) const;

  // The exact text the store file holds for these entries.
  static std::string serialize(const nlohmann::json& entries);

 private:
  DirectoryResolver resolveDirectory_;
};

}  // namespace zarel
