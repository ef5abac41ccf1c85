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

// What a secret chip (`secretBlock`) becomes inside a line; the app's own
// export writes nothing for it.
using SecretChipWriter = std::function<std::string(const Json& node)>;

// The content string as Markdown; legacy content (text that is not a JSON
// object) comes back unchanged. Throws FormatError for a document nested
// more deeply than any editor makes them.
std::string contentToMarkdown(std::string_view content);

// A parsed editor document as Markdown.
std::string documentToMarkdown(const Json& document, const SecretChipWriter& secretChip = nullptr);

// Whether the Markdown of a document holds all of it: every node is one
// Markdown writes (a secret chip counts, it is written as a marker), its
// marks are bold, italic, strike, code and links, table cells span one
// column and one row and hold one paragraph, and images link nowhere.
// Presentation (alignment, indentation, colours, widths) is not counted.
bool convertsCleanly(const Json& document);

// Text escaped as the export escapes paragraph text, for text put into a line.
std::string escapeMarkdownText(std::string_view text);

}  // namespace zarel::vaultformat
