/*
 * Decides by its scheme whether an address may be opened, and throws for the rest; the opener for
 * hosts without a desktop refuses every address.
 */
#include "main/url_opener.h"

#include "main/command_error.h"

namespace zarel {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool isOpenableAddress(std::string_view url) {
  for (const char c : url) {
    // Where char is signed, bytes of non-ASCII text are negative and would count as control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(url[0])) return false;
  // A scheme with nothing after it, such as "mailto:", is refused.
  if (colon + 1 == url.size()) return false;
  const std::string scheme = lowerAscii(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

void checkOpenableAddress(std::string_view url) {
  if (!isOpenableAddress(url)) throw CommandError("Only http, https and mailto addresses can be opened");
}

void NoUrlOpener::open(const std::string&) {
  throw CommandError("Opening addresses needs the desktop app");
}

}  // namespace zarel
