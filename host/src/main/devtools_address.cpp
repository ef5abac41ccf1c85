/*
 * Checks a "port" or "host:port" text and returns a loopback address, or nothing when a part
 * fails.
 */
#include "main/devtools_address.h"

#include <charconv>

namespace zarel {

namespace {

bool isPort(std::string_view text) {
  unsigned port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Parsing stops at the first non-digit, so the end must be reached too: "9222x" is refused, as
  // are 0 and 65536.
  return error == std::errc() && end == text.data() + text.size() && port > 0 && port <= 65535;
}

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "127.0.0.1") return true;
  // The prefix alone is not enough: "127.example.com" passes here and fails at its first letter
  // below.
  if (host.substr(0, 4) != "127.") return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

std::optional<std::string> loopbackDevToolsAddress(std::string_view value) {
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) {
    if (!isPort(value)) return std::nullopt;
    return "127.0.0.1:" + std::string(value);
  }
  const std::string_view host = value.substr(0, colon);
  const std::string_view port = value.substr(colon + 1);
  if (!isLoopbackHost(host) || !isPort(port)) return std::nullopt;
  return std::string(value);
}

}  // namespace zarel
