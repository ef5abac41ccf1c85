/*
 * Checks that the filter of a save dialog follows the last extension of the suggested name,
 * ignoring case, and how a filter is written out as dialog text.
 */
#include "dialogs/file_filter.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(SaveFilter, ChosenByTheSuggestedNamesExtensionInAnyCase) {
  const FileFilter markdown{"Markdown Files", {"md", "markdown"}};
  // Only the part after the last dot counts: archive.tar.json is JSON, while report.md.bak has no
  // filter. In .md the dot starts a hidden name, not an extension, and a trailing dot leaves the
  // extension empty.
  const std::vector<std::pair<std::string, std::optional<FileFilter>>> cases = {
      {"Report.MD", markdown},
      {"notes.md", markdown},
      {"notes.Markdown", markdown},
      {"table.csv", FileFilter{"CSV Files", {"csv"}}},
      {"readme.TXT", FileFilter{"Text Files", {"txt"}}},
      {"backup.json", FileFilter{"JSON Files", {"json"}}},
      {"sheet.XLSX", FileFilter{"Excel Files", {"xlsx"}}},
      {"archive.tar.json", FileFilter{"JSON Files", {"json"}}},
      {"data.bin", std::nullopt},
      {"no-extension", std::nullopt},
      {"", std::nullopt},
      {".md", std::nullopt},
      {"trailing.", std::nullopt},
      {"report.md.bak", std::nullopt},
      {"ünïcode.mD", markdown},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(saveFilterFor(name), expected) << name;
}

TEST(SaveFilter, FixedFiltersAndTheirDialogText) {
  // The filter picked by name offers both Markdown extensions, while the fixed one offers .md
  // alone.
  EXPECT_EQ(filterText(saveFilterFor("x.md").value()), "Markdown Files (*.md *.markdown)");
  EXPECT_EQ(filterText(markdownSaveFilter()), "Markdown Files (*.md)");
  EXPECT_EQ(filterText(imagesFilter()), "Images (*.jpg *.png *.gif *.jpeg *.webp)");
  EXPECT_EQ(filterText(jsonFilter()), "JSON Files (*.json)");
}

}  // namespace
}  // namespace zarel
