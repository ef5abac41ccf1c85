/*
 * Builds file dialog filters, fixed or picked from a suggested name's extension, and renders them
 * as type-list text without keeping any state.
 */
#include "dialogs/file_filter.h"

#include <algorithm>
#include <filesystem>

namespace zarel {

FileFilter markdownSaveFilter() { return {"Markdown Files", {"md"}}; }

FileFilter imagesFilter() { return {"Images", {"jpg", "png", "gif", "jpeg", "webp"}}; }

FileFilter jsonFilter() { return {"JSON Files", {"json"}}; }

// Only the last extension counts: "Notes.v2.MD" gives ".MD", then "md", and so the Markdown
// filter.
std::optional<FileFilter> saveFilterFor(std::string_view suggestedName) {
  // A leading-dot name such as ".md" has no extension, as for any hidden file.
  std::string extension = std::filesystem::path(suggestedName).extension().string();
  if (extension.empty()) return std::nullopt;
  // A name ending in a dot has the extension ".", which becomes empty here and matches nothing
  // below.
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  if (extension == "md" || extension == "markdown") {
    return FileFilter{"Markdown Files", {"md", "markdown"}};
  }
  if (extension == "csv") return FileFilter{"CSV Files", {"csv"}};
  if (extension == "txt") return FileFilter{"Text Files", {"txt"}};
  if (extension == "json") return jsonFilter();
  if (extension == "xlsx") return FileFilter{"Excel Files", {"xlsx"}};
  return std::nullopt;
}

std::string filterText(const FileFilter& filter) {
  std::string text = filter.name + " (";
  for (size_t i = 0; i < filter.extensions.size(); ++i) {
    // The separator precedes each extension but the first; a filter without extensions gives "Name
    // ()".
    if (i > 0) text += ' ';
    text += "*." + filter.extensions[i];
  }
  return text + ")";
}

}  // namespace zarel
