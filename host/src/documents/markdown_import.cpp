/*
 * Walks a folder tree and loads its Markdown files into memory as UTF-8 text with LF line breaks.
 * Each accepted entry is read, checked, normalized and appended in walk order. The first failure
 * throws, so a caller gets the full list or none.
 */
#include "documents/markdown_import.h"

#include <algorithm>

#include "main/command_error.h"
#include "main/utf8.h"
#include "vault/os_error.h"
#include "vault/read_file.h"

namespace zarel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWalk(const fs::path& path, const std::error_code& ec) {
  throw CommandError(toUtf8Lossy(path.string()) + ": " + osErrorText(ec));
}

// "A.MD" matches after lower-casing and "a.markdown" does not; a file named just ".md" has no
// extension and is skipped.
bool hasMarkdownExtension(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return extension == ".md";
}

ImportedMarkdownFile importFile(const fs::path& folder, const fs::path& file) {
  const std::string shownPath = toUtf8Lossy(file.string());
  std::string bytes;
  try {
    bytes = readFileBytes(file);
  } catch (const CommandError& e) {
    throw CommandError(shownPath + ": " + e.what());
  }
  if (!isValidUtf8(bytes)) throw CommandError(shownPath + ": stream did not contain valid UTF-8");
  const std::string name = file.filename().string();
  std::string relative = toUtf8Lossy(file.lexically_relative(folder).generic_string());
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // A name that is not valid UTF-8 is replaced whole, without failing the import as bad content
  // does.
  return {isValidUtf8(name) ? name : "untitled.md", normalizeLineBreaks(bytes),
          std::move(relative)};
}

}  // namespace

std::string normalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // Skips the LF of a pair, so CR LF gives one break while CR CR LF gives two.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::vector<ImportedMarkdownFile> importMarkdownFiles(const fs::path& folder) {
  std::vector<ImportedMarkdownFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator walk(folder, ec);
  if (ec) failWalk(folder, ec);
  for (const fs::recursive_directory_iterator end; walk != end;) {
    // A failed step ends the walk, so name the entry it started from.
    const fs::path current = walk->path();
    // Examines the link itself, so a symbolic link to a Markdown file is not regular and is left
    // out.
    const fs::file_status status = walk->symlink_status(ec);
    if (ec) failWalk(current, ec);
    if (fs::is_regular_file(status) && hasMarkdownExtension(current)) {
      files.push_back(importFile(folder, current));
    }
    walk.increment(ec);
    // Without this check a failed step would look like the normal end and return a partial list.
    if (ec) failWalk(current, ec);
  }
  return files;
}

}  // namespace zarel
