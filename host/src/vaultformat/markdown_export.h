#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vaultformat/json_text.h"

namespace zarel::vaultformat {

// Markdown of stored documents, written as the app's own Markdown export
// writes it, character for character: text that looks like Markdown is
// escaped so that it reads back as text, marks become delimiters, and what
// Markdown has no form for is left out.

// What the export changes in the app's Markdown: a secret chip (`secretBlock`,
// for which the app writes nothing) becomes what `secretChip` gives, and an
// image's address what `imageSource` makes of it.
struct MarkdownHooks {
  std::function<std::string(const Json& node)> secretChip;
  std::function<std::string(const std::string& src)> imageSource;
};

// The content string as Markdown; legacy content (text that is not a JSON
// object) comes back unchanged. Throws FormatError for a document nested
// more deeply than any editor makes them.
std::string contentToMarkdown(std::string_view content);

// A parsed editor document as Markdown.
std::string documentToMarkdown(const Json& document, const MarkdownHooks& hooks = {});

// Whether the Markdown of a document holds all of it: every node is one
// Markdown writes (a secret chip counts, it is written as a marker), its
// marks are bold, italic, strike, code and links, table cells span one
// column and one row and hold one paragraph, and images link nowhere.
// Presentation (alignment, indentation, colours, widths) is not counted.
bool convertsCleanly(const Json& document);

// Text escaped as the export escapes paragraph text, for text put into a line.
std::string escapeMarkdownText(std::string_view text);

}  // namespace zarel::vaultformat
