#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarel {

inline constexpr const char* kDocumentsFolderName = "documents";

// Document bodies kept by id outside any vault: "<id>.md" in the folder
// "documents" of the application-data folder, which is created with its
// parents on every call. Ids are the web application's own; an id that could
// name anything outside the folder (empty, ".", "..", a path separator, NUL)
// is refused with "Invalid document id" before anything is touched.
class DocumentFiles {
 public:
  using DirectoryResolver = std::function<std::filesystem::path()>;
  explicit DocumentFiles(DirectoryResolver resolveAppDataDir)
      : resolveAppDataDir_(std::move(resolveAppDataDir)) {}

  // Written atomically.
  void save(std::string_view id, std::string_view content) const;
  // Nothing when no file exists. Errors: OS error text, invalid UTF-8 text.
  std::optional<std::string> get(std::string_view id) const;
  // Succeeds when there is nothing to remove.
  void remove(std::string_view id) const;
  // A missing source gives an empty target, replacing any target content.
  void copy(std::string_view sourceId, std::string_view targetId) const;

  static bool isValidId(std::string_view id);

 private:
  std::filesystem::path folder() const;
  std::filesystem::path fileFor(std::string_view id) const;

  DirectoryResolver resolveAppDataDir_;
};

}  // namespace zarel
