/*
 * Turns a JSON document tree into Markdown text. documentToMarkdown hands the top-level nodes to
 * Writer, where blocks and block call each other down the tree and inlineText writes the text in
 * it. Open marks are kept as a stack, so that markers nest and adjoining pieces share them.
 * escapeText handles characters that matter within a line, guardLineStarts those that matter at
 * its start. convertsCleanly walks the tree without writing and looks for constructs the Markdown
 * would lose. Nesting beyond the limit throws while writing and counts as not clean in that check.
 */
#include "vaultformat/markdown_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vaultformat/sealing.h"
#include "vaultformat/unicode_classes.h"

namespace zarel::vaultformat {

namespace {

// Editors never nest this deep; a document that does is not read further.
constexpr int kMaxDepth = 200;

void checkDepth(int depth) {
  if (depth > kMaxDepth) throw FormatError("The document is nested too deeply");
}

// --- UTF-8 ---------------------------------------------------------------------------------

// The code point starting at `at` and its length (the text is valid UTF-8: it came through the JSON parser).
uint32_t codePointAt(std::string_view text, size_t at, size_t* length = nullptr) {
  // Bytes are read as unsigned: a plain char may be negative from 0x80 on, which would spoil the
  // comparisons and shifts.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The lead byte gives the length. For "é", C3 A9, that is 2; the low bits 03, shifted left by 6,
  // joined with 29 give E9.
  size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end is taken as one byte, which keeps the reads inside the text.
  if (at + n > text.size()) n = 1;
  uint32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (byte(at + k) & 0x3F);
  if (length) *length = n;
  return c;
}

// The start of the code point that ends right before `end`.
size_t previousStart(std::string_view text, size_t end) {
  // `end` must be above 0. Continuation bytes have the form 10xxxxxx and are stepped over.
  size_t at = end - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Counts bytes, not characters, so that callers can cut the text with the result.
size_t trailingWhitespace(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = previousStart(text, end);
    if (!isJsWhitespace(codePointAt(text, start))) break;
    end = start;
  }
  return text.size() - end;
}

size_t leadingWhitespace(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t length = 0;
    if (!isJsWhitespace(codePointAt(text, at, &length))) break;
    at += length;
  }
  return at;
}

bool isBlank(std::string_view text) { return leadingWhitespace(text) == text.size(); }

// Gives at least one line, an empty one for empty text, which list relies on when it takes
// lines[0].
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// --- JSON as JavaScript reads it -------------------------------------------------------------

const Json kEmptyList = Json::array();
// childrenOf and attrsOf return references, so what they fall back on has to outlive the call.
const Json kEmptyRecord = Json::object();

const Json& childrenOf(const Json& node) {
  if (!node.is_object()) return kEmptyList;
  const auto found = node.find("content");
  return found != node.end() && found->is_array() ? *found : kEmptyList;
}

const Json& attrsOf(const Json& node) {
  if (!node.is_object()) return kEmptyRecord;
  const auto found = node.find("attrs");
  return found != node.end() && found->is_object() ? *found : kEmptyRecord;
}

std::string typeOf(const Json& node) { return stringField(node, "type").value_or(""); }

// JavaScript's String(value) for what attributes hold.
std::string jsString(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "null";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // dump() would write 2.0 as "2.0", where JavaScript writes "2".
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e15) {
      return std::to_string(static_cast<long long>(number));
    }
    // The shortest text that reads back as the number, as JavaScript writes it for ordinary values.
    return value.dump();
  }
  if (value.is_array()) {
    std::vector<std::string> parts;
    // As in JavaScript's join, null becomes nothing: [1,null,2] gives "1,,2".
    for (const Json& item : value) parts.push_back(item.is_null() ? "" : jsString(item));
    return joined(parts, ",");
  }
  return "[object Object]";
}

// `value ?? ''` then String().
std::string attrText(const Json& attrs, const char* name) {
  const auto found = attrs.find(name);
  if (found == attrs.end() || found->is_null()) return "";
  return jsString(*found);
}

// JavaScript's truth test: null, false, 0, NaN and the empty string are false, while objects and
// arrays are true even when empty.
bool truthy(const Json& attrs, const char* name) {
  const auto found = attrs.find(name);
  if (found == attrs.end() || found->is_null()) return false;
  if (found->is_boolean()) return found->get<bool>();
  if (found->is_number()) {
    const double number = found->get<double>();
    return number != 0 && !std::isnan(number);
  }
  if (found->is_string()) return !found->get<std::string>().empty();
  return true;
}

// Number(level ?? 1) as String.prototype.repeat counts it; a count it refuses throws.
size_t headingLevel(const Json& attrs) {
  const auto found = attrs.find("level");
  double level = 1;
  if (found != attrs.end() && !found->is_null()) {
    if (found->is_number()) {
      level = found->get<double>();
    } else if (found->is_boolean()) {
      level = found->get<bool>() ? 1 : 0;
    } else if (found->is_string()) {
      const std::string text = found->get<std::string>();
      const size_t start = leadingWhitespace(text);
      const std::string trimmed = text.substr(start, text.size() - start - trailingWhitespace(text));
      char* end = nullptr;
      // Empty text counts as 0, and text with something left behind the number is not a number: "
      // 3 " gives 3, "3x" gives NAN.
      level = trimmed.empty() ? 0 : std::strtod(trimmed.c_str(), &end);
      if (!trimmed.empty() && *end != '\0') level = NAN;
    } else {
      level = NAN;
    }
  }
  // Such a heading is written without a "#".
  if (std::isnan(level)) return 0;
  // Sorted out before the cast, which is undefined for negative and infinite values.
  if (level < 0 || std::isinf(level)) throw FormatError("A heading level cannot be written");
  // 2.9 is cut to 2. The cap bounds the run of "#" to a million characters.
  return static_cast<size_t>(std::trunc(std::min(level, 1e6)));
}

// --- inline text ----------------------------------------------------------------------------

struct InlineContext {
  // What a hard break becomes. Headings and table cells must stay on one line, so there it is a
  // space.
  const char* lineBreak;
  // Off in table cells, because cellText escapes the bars in the finished text. Doing both would
  // turn a bar into two backslashes and a bar, which reads as an escaped backslash and a bare bar.
  bool escapeBars;
};
constexpr InlineContext kParagraph{"\n", true};
constexpr InlineContext kHeading{" ", true};
constexpr InlineContext kTableCell{" ", false};

// Looks at the character that ends at `at` or the one that starts there. The edge of the text
// counts as no word character.
bool isWordUnit(std::string_view text, size_t at, bool before) {
  if (before ? at == 0 : at >= text.size()) return false;
  const size_t start = before ? previousStart(text, at) : at;
  return isLetterOrNumberUnit(codePointAt(text, start));
}

// `rest` begins with "&", which is why the scan starts at 1. "&amp;" matches, while "&;" and "& b"
// do not.
bool startsEntity(std::string_view rest) {
  // /^&#?\w+;/
  size_t at = 1;
  if (at < rest.size() && rest[at] == '#') ++at;
  const size_t word = at;
  while (at < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[at])) || rest[at] == '_')) ++at;
  return at > word && at < rest.size() && rest[at] == ';';
}

// Going byte by byte is enough: the special characters are ASCII, and the bytes of longer UTF-8
// sequences lie above 0x7F. An underscore between two word characters stays bare, so snake_case is
// unchanged, while _x_ gets two backslashes.
std::string escapeText(std::string_view text, const InlineContext& context) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const bool special = c == '\\' || c == '`' || c == '*' || c == '[' || c == ']' || c == '<' || c == '~' ||
                         (c == '|' && context.escapeBars) ||
                         (c == '_' && !(isWordUnit(text, at, true) && isWordUnit(text, at + 1, false))) ||
                         (c == '&' && startsEntity(text.substr(at)));
    if (special) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

size_t longestBacktickRun(std::string_view text) {
  size_t longest = 0;
  size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

std::string codeSpan(std::string_view text) {
  // One backtick longer than the longest run inside, so that no run in the text can close the
  // span: a``b gets a fence of three.
  const std::string fence(longestBacktickRun(text) + 1, '`');
  // A reader strips one space from both ends when both are there and the text is not blank; the
  // padding gives it one to strip. A backtick at an edge needs the padding to stay apart from the
  // fence.
  const bool edgeSpaces = text.starts_with(' ') && text.ends_with(' ') && !isBlank(text);
  const bool pad = text.starts_with('`') || text.ends_with('`') || edgeSpaces;
  return fence + (pad ? " " : "") + std::string(text) + (pad ? " " : "") + fence;
}

std::string destination(std::string_view address) {
  bool bracket = false;
  for (size_t at = 0; at < address.size();) {
    size_t length = 0;
    const uint32_t c = codePointAt(address, at, &length);
    // These characters would end or unbalance a bare address, so it goes into angle brackets: "a
    // b" becomes "<a b>".
    if (isJsWhitespace(c) || c == '(' || c == ')' || c == '<' || c == '>') bracket = true;
    at += length;
  }
  if (!bracket) return std::string(address);
  std::string out = "<";
  for (const char c : address) {
    // Within the brackets an angle bracket would end the address early, so it is percent-encoded.
    if (c == '<') out += "%3C";
    else if (c == '>') out += "%3E";
    else out += c;
  }
  return out + ">";
}

// The address takes part in the comparison: two links side by side with different addresses must
// not run into one.
struct Mark {
  std::string type;
  std::string href;
  bool operator==(const Mark& other) const { return type == other.type && href == other.href; }
};

const char* delimiterOf(const std::string& type) {
  if (type == "bold") return "**";
  if (type == "italic") return "*";
  if (type == "strike") return "~~";
  return nullptr;
}

// Returns the marks that have markers, in the node's order. "code" is reported apart, because
// codeSpan wraps the text itself, and marks without a Markdown form are dropped. openMark and
// closeMark rely on this filter, as delimiterOf gives null for types it does not know.
std::vector<Mark> markdownMarks(const Json& node, bool& isCode) {
  std::vector<Mark> marks;
  isCode = false;
  const auto found = node.find("marks");
  if (found == node.end() || !found->is_array()) return marks;
  for (const Json& mark : *found) {
    const std::string type = typeOf(mark);
    if (type == "code") isCode = true;
    if (delimiterOf(type) || type == "link") marks.push_back({type, attrText(attrsOf(mark), "href")});
  }
  return marks;
}

std::string openMark(const Mark& mark) { return mark.type == "link" ? "[" : delimiterOf(mark.type); }
std::string closeMark(const Mark& mark) {
  return mark.type == "link" ? "](" + destination(mark.href) + ")" : delimiterOf(mark.type);
}

// Holds the hooks by reference, so they must outlive the writer. A hook that is not set is skipped
// and the plain output written in its place.
class Writer {
 public:
  explicit Writer(const MarkdownHooks& hooks) : hooks_(hooks) {}

  // A list right after a list of its family takes the other marker ("*" for
  // "-", ")" for "."): with the same one a reader joins the two into one list.
  std::string blocks(const Json& nodes, int depth) {
    checkDepth(depth);
    std::vector<std::string> parts;
    bool alternate = false;
    char previous = 0;
    for (const Json& node : nodes) {
      const char family = listFamily(node);
      // Three bullet lists in a row get "-", "*" and "-". Another kind of node between them starts
      // again with the first marker.
      alternate = family != 0 && family == previous ? !alternate : false;
      previous = family;
      parts.push_back(block(node, depth + 1, alternate));
    }
    return joined(parts, "\n\n");
  }

  // Which lists a reader would join into one when they follow each other: 'b' bullets, 'o' numbers.
  static char listFamily(const Json& node) {
    const std::string type = typeOf(node);
    if (type == "bulletList" || type == "taskList") return 'b';
    return type == "orderedList" ? 'o' : 0;
  }

  std::string block(const Json& node, int depth, bool alternateMarker = false) {
    checkDepth(depth);
    const std::string type = typeOf(node);
    const Json& children = childrenOf(node);
    if (type == "doc") return blocks(children, depth);
    if (type == "heading") {
      return std::string(headingLevel(attrsOf(node)), '#') + " " + headingText(node, depth);
    }
    const std::string bullet = alternateMarker ? "* " : "- ";
    if (type == "bulletList") return list(children, depth, [&](size_t) { return bullet; }, false);
    if (type == "orderedList") {
      const std::string after = alternateMarker ? ") " : ". ";
      return list(children, depth, [&](size_t index) { return std::to_string(index + 1) + after; }, false);
    }
    if (type == "taskList") return list(children, depth, [&](size_t) { return bullet; }, true);
    if (type == "blockquote") {
      std::vector<std::string> lines = splitLines(blocks(children, depth));
      // Blank lines get the marker too, so that the paragraphs inside stay in one quote.
      for (std::string& line : lines) line = "> " + line;
      return joined(lines, "\n");
    }
    if (type == "codeBlock") return codeBlock(node);
    if (type == "horizontalRule") return "---";
    if (type == "image") return image(node);
    if (type == "table") return table(children, depth);
    if (type == "callout") return "> 💡 " + blocks(children, depth);
    // Paragraphs and types not named above end here. Their text has no marker in front, so its
    // line starts need guarding.
    return guardLineStarts(inlineText(node, kParagraph, depth));
  }

  // Walks the children with a stack of open marks and keeps those a text shares with the one
  // before. Bold "a" followed by bold and italic "b" gives **a*b***: bold stays open and italic is
  // added.
  std::string inlineText(const Json& node, const InlineContext& context, int depth) {
    checkDepth(depth);
    std::string out;
    std::vector<Mark> open;
    const auto closeDownTo = [&](size_t keep) {
      if (open.size() <= keep) return;
      // Blanks at the end move behind the closing markers, because a reader does not take a marker
      // after a blank as closing. Bold "a " and plain "b" give **a** b.
      const size_t trailing = trailingWhitespace(out);
      const std::string tail = out.substr(out.size() - trailing);
      out.resize(out.size() - trailing);
      while (open.size() > keep) {
        out += closeMark(open.back());
        open.pop_back();
      }
      out += tail;
    };
    for (const Json& child : childrenOf(node)) {
      const std::string type = typeOf(child);
      if (type != "text") {
        // Marks do not reach across a break or a nested node; the next text opens its own again.
        closeDownTo(0);
        if (type == "hardBreak") out += context.lineBreak;
        else if (type == "secretBlock" && hooks_.secretChip) out += hooks_.secretChip(child);
        else out += inlineText(child, context, depth + 1);
        continue;
      }
      const std::string raw = stringField(child, "text").value_or("");
      bool isCode = false;
      const std::vector<Mark> marks = markdownMarks(child, isCode);
      size_t keep = 0;
      while (keep < open.size() && keep < marks.size() && open[keep] == marks[keep]) ++keep;
      // A shared beginning is what can stay open, since markers close in reverse order. With bold
      // and then italic open, text that is just italic closes both and opens italic anew.
      closeDownTo(keep);
      if (!isCode && isBlank(raw)) {
        // Blanks never open a mark of their own.
        out += raw;
        continue;
      }
      const std::string text = isCode ? codeSpan(raw) : escapeText(raw, context);
      // Leading blanks go before the opening markers, as a marker followed by a blank would not
      // open. In a code span they are part of the code and stay inside.
      const size_t leading = isCode ? 0 : leadingWhitespace(text);
      out += text.substr(0, leading);
      for (size_t i = keep; i < marks.size(); ++i) {
        out += openMark(marks[i]);
        open.push_back(marks[i]);
      }
      out += text.substr(leading);
    }
    closeDownTo(0);
    return out;
  }

 private:
  std::string list(const Json& items, int depth, const std::function<std::string(size_t)>& marker, bool tasks) {
    std::vector<std::string> written;
    for (size_t index = 0; index < items.size(); ++index) {
      const Json& item = items[index];
      const std::string bullet = marker(index);
      // Later lines must be indented at least as far as the item's text begins to belong to it: 3
      // spaces for "- " and "1. ", 4 for "10. ".
      const std::string indent(std::max<size_t>(3, bullet.size()), ' ');
      const std::string checkbox = !tasks ? "" : truthy(attrsOf(item), "checked") ? "[x] " : "[ ] ";
      const std::vector<std::string> lines = splitLines(blocks(childrenOf(item), depth + 1));
      std::string text = bullet + checkbox + lines[0];
      for (size_t i = 1; i < lines.size(); ++i) text += "\n" + indent + lines[i];
      written.push_back(std::move(text));
    }
    return joined(written, "\n");
  }

  static std::string codeBlock(const Json& node) {
    std::vector<std::string> texts;
    for (const Json& child : childrenOf(node)) texts.push_back(stringField(child, "text").value_or(""));
    const std::string code = joined(texts, "\n");
    // At least three backticks, and longer than the runs in the code, so that a line of the code
    // cannot close the block: code holding three gets a fence of four.
    const std::string fence(std::max<size_t>(3, longestBacktickRun(code) + 1), '`');
    const std::string language = stringField(attrsOf(node), "language").value_or("");
    return fence + language + "\n" + code + "\n" + fence;
  }

  std::string image(const Json& node) const {
    const Json& attrs = attrsOf(node);
    std::string title;
    if (truthy(attrs, "title")) {
      title = " \"";
      for (const char c : attrText(attrs, "title")) {
        // A bare quote would end the title, and a bare backslash could escape what follows it.
        if (c == '"' || c == '\\') title += '\\';
        title += c;
      }
      title += '"';
    }
    const std::string src = attrText(attrs, "src");
    return "![" + escapeText(attrText(attrs, "alt"), kParagraph) + "](" +
           destination(hooks_.imageSource ? hooks_.imageSource(src) : src) + title + ")";
  }

  std::string table(const Json& rows, int depth) {
    if (rows.empty()) return "";
    const auto line = [](const std::vector<std::string>& texts) { return "| " + joined(texts, " | ") + " |"; };
    std::vector<std::string> lines;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::vector<std::string> cells;
      for (const Json& cell : childrenOf(rows[r])) cells.push_back(cellText(cell, depth));
      lines.push_back(line(cells));
      // A Markdown table needs a header, so the first row becomes one whatever its cells are. The
      // line below it has as many cells: two give "| --- | --- |".
      if (r == 0) lines.push_back(line(std::vector<std::string>(cells.size(), "---")));
    }
    return joined(lines, "\n");
  }

  std::string cellText(const Json& cell, int depth) {
    std::string text;
    // The cell's blocks are strung together with nothing between them, which is why isClean turns
    // down cells with more than one.
    for (const Json& block : childrenOf(cell)) text += inlineText(block, kTableCell, depth + 1);
    std::string escaped;
    // This reaches bars in code spans and addresses too, which matters because a reader splits the
    // row into cells before it looks at their text.
    for (const char c : text) {
      if (c == '|') escaped += '\\';
      escaped += c;
    }
    return escaped;
  }

  std::string headingText(const Json& node, int depth) {
    std::string text = inlineText(node, kHeading, depth);
    // /([ \t])(#+)([ \t]*)$/: a closing run of "#" would read as the heading's end marker.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    size_t hashes = end;
    while (hashes > 0 && text[hashes - 1] == '#') --hashes;
    // "C #" becomes "C \#", while "C#" stays, because its "#" has no blank before it.
    if (hashes < end && hashes > 0 && (text[hashes - 1] == ' ' || text[hashes - 1] == '\t')) text.insert(hashes, "\\");
    return text;
  }

  // Escapes a start that a reader would take for a block. Blanks at both ends are cut first, since
  // they could stand before a marker, make an indented code block or end in a hard break. Once a
  // backslash is in front, the later checks fail, so a line gets at most one.
  static std::string guardLine(std::string line) {
    const auto spaceOrTab = [](char c) { return c == ' ' || c == '\t'; };
    size_t start = 0;
    while (start < line.size() && spaceOrTab(line[start])) ++start;
    size_t end = line.size();
    while (end > start && spaceOrTab(line[end - 1])) --end;
    line = line.substr(start, end - start);
    // The line's end counts like a blank, because a marker alone, such as "-", already makes an
    // empty list item.
    const auto followedByBlankOrEnd = [&line, &spaceOrTab](size_t at) { return at == line.size() || spaceOrTab(line[at]); };
    // /^(#{1,6})(?=[ \t]|$)/
    size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && followedByBlankOrEnd(hashes)) line.insert(0, "\\");
    // /^>/
    if (line.starts_with('>')) line.insert(0, "\\");
    // /^([-+])(?=[ \t]|$)/
    if (!line.empty() && (line[0] == '-' || line[0] == '+') && followedByBlankOrEnd(1)) line.insert(0, "\\");
    // /^(?:=+|-+)$/
    if (!line.empty() && (line.find_first_not_of('=') == std::string::npos || line.find_first_not_of('-') == std::string::npos)) {
      // Below a paragraph line, a line of these would turn that paragraph into a heading.
      line.insert(0, "\\");
    }
    // /^-(?=(?:[ \t]*-){2,}$)/
    if (line.starts_with('-')) {
      // Reached by lines such as "-- -", which the checks above let through and a reader takes for
      // a horizontal rule.
      size_t dashes = 0;
      bool rest = true;
      for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '-') ++dashes;
        else if (!spaceOrTab(line[i])) rest = false;
      }
      if (rest && dashes >= 2 && line.back() == '-') line.insert(0, "\\");
    }
    // /^(\d{1,9})([.)])(?=[ \t]|$)/
    size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits >= 1 && digits <= 9 && digits < line.size() && (line[digits] == '.' || line[digits] == ')') &&
        followedByBlankOrEnd(digits + 1)) {
      // The backslash goes before the delimiter, as a digit cannot be escaped: "1. a" becomes "1\.
      // a". "3.5 kg" stays, since no blank follows the point.
      line.insert(digits, "\\");
    }
    return line;
  }

  // Hard breaks can give a paragraph several lines, and a reader may see a block at the start of
  // each.
  static std::string guardLineStarts(const std::string& text) {
    std::vector<std::string> lines = splitLines(text);
    for (std::string& line : lines) line = guardLine(std::move(line));
    return joined(lines, "\n");
  }

  const MarkdownHooks& hooks_;
};

// --- clean conversion ---------------------------------------------------------------------------

bool marksAreClean(const Json& node) {
  // A node without marks passes; one with a mark that markdownMarks would drop does not.
  const auto found = node.find("marks");
  if (found == node.end()) return true;
  if (!found->is_array()) return false;
  return std::all_of(found->begin(), found->end(), [](const Json& mark) {
    const std::string type = typeOf(mark);
    return type == "bold" || type == "italic" || type == "strike" || type == "code" || type == "link";
  });
}

bool isClean(const Json& node, int depth) {
  if (depth > kMaxDepth || !node.is_object()) return false;
  static const std::vector<std::string> kWritten{"doc",        "paragraph",   "heading",   "bulletList", "orderedList",
                                                 "listItem",   "taskList",    "taskItem",  "blockquote", "codeBlock",
                                                 "horizontalRule", "image",   "table",     "tableRow",   "tableCell",
                                                 "tableHeader", "text",       "hardBreak", "secretBlock"};
  const std::string type = typeOf(node);
  // A type outside the list fails, callouts among them, although block writes those.
  if (std::find(kWritten.begin(), kWritten.end(), type) == kWritten.end()) return false;
  if (!marksAreClean(node)) return false;
  const Json& attrs = attrsOf(node);
  // Writer's image puts no link around the picture, so this address would be lost.
  if (type == "image" && truthy(attrs, "href")) return false;
  if (type == "tableCell" || type == "tableHeader") {
    for (const char* span : {"colspan", "rowspan"}) {
      const auto value = numberField(attrs, span);
      // Markdown tables have no merged cells. A missing span counts as 1.
      if (value && *value != 1) return false;
    }
    if (childrenOf(node).size() > 1) return false;
  }
  // childrenOf would read such content as empty, and its loss would go unnoticed.
  if (node.contains("content") && !node["content"].is_array()) return false;
  const Json& children = childrenOf(node);
  return std::all_of(children.begin(), children.end(), [depth](const Json& child) { return isClean(child, depth + 1); });
}

}  // namespace

std::string contentToMarkdown(std::string_view content) {
  const Json document = Json::parse(content.begin(), content.end(), nullptr, false);
  // "42" or "null" are legacy text too: they are read as HTML, so they are exported as they are.
  if (document.is_discarded() || !(document.is_object() || document.is_array())) return std::string(content);
  return documentToMarkdown(document);
}

// The outer node's type is not checked. Without a content array the result is empty text.
std::string documentToMarkdown(const Json& document, const MarkdownHooks& hooks) {
  Writer writer(hooks);
  if (!document.is_object()) return "";
  const auto content = document.find("content");
  if (content == document.end() || !content->is_array()) return "";
  return writer.blocks(*content, 0);
}

bool convertsCleanly(const Json& document) { return typeOf(document) == "doc" && isClean(document, 0); }

// Covers the characters within a line; a marker at its start, such as "- ", is not escaped here.
std::string escapeMarkdownText(std::string_view text) { return escapeText(text, kParagraph); }

}  // namespace zarel::vaultformat
