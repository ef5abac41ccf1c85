#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarel {

struct ImportedMarkdownFile {
  std::string name;
  std::string content;
  // Relative to the imported folder, with "/" between names.
  std::string relativePath;
};

// Every regular file with the extension "md" (any letter case) under
// `folder`, depth first in the order the file system lists entries, without
// following symbolic links. Content line breaks become LF. Any walk or read
// failure fails the whole import: error text with the failing path.
std::vector<ImportedMarkdownFile> importMarkdownFiles(const std::filesystem::path& folder);

// CR LF pairs, then lone CRs, become LF.
std::string normalizeLineBreaks(std::string_view text);

}  // namespace zarel
