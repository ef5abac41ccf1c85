/*
 * Splits path text into components by hand, so backslashes and drive letters are treated alike on
 * each platform, and refuses shapes that could lead out of the vault.
 */
#include "vault/vault_path.h"

#include "main/command_error.h"

namespace zarel {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasDrivePrefix(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

[[noreturn]] void invalid() { throw CommandError("Invalid path"); }

}  // namespace

RelativeVaultPath parseRelativeVaultPath(std::string_view text) {
  // A leading separator covers "/x", "\x" and the "\\server\share" form.
  if (!text.empty() && isSeparator(text.front())) invalid();
  if (hasDrivePrefix(text)) invalid();
  // System calls end a name at the first NUL, so they would see only part of such a path.
  if (text.find('\0') != std::string_view::npos) invalid();

  RelativeVaultPath result;
  size_t start = 0;
  // The bound lets empty text take one pass. "a//./b/" yields "a/b", its empty and "." components
  // dropped.
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    std::string_view component = text.substr(start, end - start);
    if (component == "..") invalid();
    if (!component.empty() && component != ".") {
      result.components /= std::string(component);
    }
    start = end + 1;
  }
  return result;
}

}  // namespace zarel
