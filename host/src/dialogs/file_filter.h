#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarel {

// One entry of a file dialog's type list: a label and the extensions it
// offers, without dots.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;

  bool operator==(const FileFilter&) const = default;
};

FileFilter markdownSaveFilter();  // Markdown Files: md
FileFilter imagesFilter();        // Images: jpg, png, gif, jpeg, webp
FileFilter jsonFilter();          // JSON Files: json

// The filter a save dialog offers for a suggested file name, chosen by its
// extension compared after ASCII lower-casing; nothing for an unknown or
// missing extension.
std::optional<FileFilter> saveFilterFor(std::string_view suggestedName);

// The filter as a dialog's type-list text: "Markdown Files (*.md *.markdown)".
std::string filterText(const FileFilter& filter);

}  // namespace zarel
