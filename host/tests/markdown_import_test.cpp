/*
 * Checks the import that walks a folder and returns the Markdown files in it with name, text and
 * path relative to that folder. Texts come back with LF line breaks, and symbolic links are passed
 * over. A file name that is not valid UTF-8 is replaced, but text that is not valid UTF-8 makes
 * the whole import fail. The order in which a file system lists a folder is not fixed, so the
 * tests sort the result or compare positions.
 */
#include "documents/markdown_import.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;
using testing::TempDir;
using testing::writeFile;

// Keeps the order of the import, which the depth-first test relies on.
std::vector<std::string> relativePaths(const std::vector<ImportedMarkdownFile>& files) {
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(file.relativePath);
  return paths;
}

TEST(MarkdownImport, TakesOnlyFilesWithTheMdExtensionInAnyCase) {
  TempDir dir;
  writeFile(dir.path() / "a.md", "alpha");
  writeFile(dir.path() / "sub" / "b.MD", "beta");
  writeFile(dir.path() / "c.markdown", "not imported");
  writeFile(dir.path() / "d.txt", "not imported");
  writeFile(dir.path() / ".md", "a hidden file, not an extension");
  // A directory may have a name ending in .md; it must not be read as a file.
  fs::create_directories(dir.path() / "folder.md");

  auto files = importMarkdownFiles(dir.path());
  // Sorted by path so that the indexes below hold whatever order the folder was listed in.
  std::sort(files.begin(), files.end(),
            [](const auto& x, const auto& y) { return x.relativePath < y.relativePath; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a.md");
  EXPECT_EQ(files[0].content, "alpha");
  EXPECT_EQ(files[0].relativePath, "a.md");
  EXPECT_EQ(files[1].name, "b.MD");
  EXPECT_EQ(files[1].content, "beta");
  EXPECT_EQ(files[1].relativePath, "sub/b.MD");
}

TEST(MarkdownImport, WalksDepthFirst) {
  TempDir dir;
  for (const std::string folder : {"a", "b"}) {
    writeFile(dir.path() / folder / (folder + "1.md"), "");
    writeFile(dir.path() / folder / "sub" / (folder + "2.md"), "");
  }
  const auto paths = relativePaths(importMarkdownFiles(dir.path()));
  ASSERT_EQ(paths.size(), 4u);
  // Whatever order the file system lists, each folder's files come together;
  // level by level they would interleave (a1 b1 a2 b2).
  const auto at = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p); };
  // Either file may come first, so only the distance between them is checked: 1 means that nothing
  // from the other folder came between.
  EXPECT_EQ(std::abs(at("a/a1.md") - at("a/sub/a2.md")), 1);
  EXPECT_EQ(std::abs(at("b/b1.md") - at("b/sub/b2.md")), 1);
}

TEST(MarkdownImport, LineBreaksBecomeLf) {
  // CR followed by LF counts as one break, so the second text has three: a lone CR, a pair and a
  // lone LF. In the third the LF comes first, which makes two separate breaks.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x\r\ny\rz", "x\ny\nz"},
      {"\r\r\n\n", "\n\n\n"},
      {"\n\r", "\n\n"},
      {"end\r", "end\n"},
      {"plain\nlines\n", "plain\nlines\n"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalizeLineBreaks(input), expected);

  TempDir dir;
  writeFile(dir.path() / "note.md", "x\r\ny\rz");
  EXPECT_EQ(importMarkdownFiles(dir.path()).at(0).content, "x\ny\nz");
}

TEST(MarkdownImport, SymbolicLinksAreNotFollowed) {
  TempDir dir;
  TempDir elsewhere;
  writeFile(elsewhere.path() / "outside.md", "outside");
  writeFile(dir.path() / "inside.md", "inside");
  // A followed folder link could lead out of the chosen folder, or round in a circle if it pointed
  // to a parent.
  fs::create_directory_symlink(elsewhere.path(), dir.path() / "linked-folder");
  fs::create_symlink(elsewhere.path() / "outside.md", dir.path() / "linked-file.md");
  EXPECT_EQ(relativePaths(importMarkdownFiles(dir.path())), std::vector<std::string>{"inside.md"});
}

TEST(MarkdownImport, UndecodableNamesAreReplaced) {
  TempDir dir;
  writeFile(dir.path() / "caf\xE9" / "r\xE9sum\xE9.md", "text");
  const auto files = importMarkdownFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  // The name is replaced as a whole, while the path keeps its readable parts and gets U+FFFD for
  // each bad byte.
  EXPECT_EQ(files[0].name, "untitled.md");
  EXPECT_EQ(files[0].relativePath, "caf\uFFFD/r\uFFFDsum\uFFFD.md");
}

TEST(MarkdownImport, AnyFailureFailsTheWholeImport) {
  TempDir dir;
  const std::string missing = errorOf([&] { importMarkdownFiles(dir.path() / "missing"); });
  // The message names the path as well as the system error, so the user can tell which one failed.
  EXPECT_NE(missing.find("missing"), std::string::npos) << missing;
  EXPECT_NE(missing.find("os error 2"), std::string::npos) << missing;

  // This file can be read, yet it is not returned: one bad neighbour is enough to end the import
  // with an error.
  writeFile(dir.path() / "a.md", "fine");
  writeFile(dir.path() / "b.md", "caf\xE9");
  const std::string invalid = errorOf([&] { importMarkdownFiles(dir.path()); });
  EXPECT_NE(invalid.find("b.md: stream did not contain valid UTF-8"), std::string::npos) << invalid;

  // The starting point itself has to be a folder; a single file is an error and not an import of
  // one.
  writeFile(dir.path() / "plain-file", "x");
  EXPECT_NE(errorOf([&] { importMarkdownFiles(dir.path() / "plain-file"); }).find("os error"),
            std::string::npos);
}

}  // namespace
}  // namespace zarel
