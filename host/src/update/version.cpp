/*
 * Parses version text and orders two parsed versions. Parsing splits the text at its separators
 * and gives nothing as soon as a piece breaks the rules, so callers never see a half-filled
 * version. Comparison settles on the first difference, from the three numbers down to the
 * pre-release parts.
 */
#include "update/version.h"

#include <charconv>

namespace zarel {

namespace {

bool isNumber(const std::string& part) {
  return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<unsigned long> numberOf(const std::string& part) {
  // No leading zeros, as in "01".
  if (!isNumber(part) || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A number too large for unsigned long is refused here, not wrapped.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    // With no separator left, the huge count is clamped to the rest of the text. Empty pieces are
    // kept, so "1..2" gives an empty middle part that callers can refuse.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<Version> parseVersion(const std::string& text) {
  // Build metadata goes first, so a dash inside it starts no pre-release: "1.2.0+a-b" becomes
  // "1.2.0".
  const std::string withoutBuild = text.substr(0, text.find('+'));
  const size_t dash = withoutBuild.find('-');
  const std::vector<std::string> core = split(withoutBuild.substr(0, dash), '.');
  if (core.size() != 3) return std::nullopt;
  Version version;
  const auto major = numberOf(core[0]);
  const auto minor = numberOf(core[1]);
  const auto patch = numberOf(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (dash != std::string::npos) {
    // Only the first dash separates: "1.2.0-beta-1" has the single part "beta-1", and "1.2.0-" an
    // empty one, refused below.
    version.preRelease = split(withoutBuild.substr(dash + 1), '.');
    for (const std::string& part : version.preRelease) {
      if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                              std::string::npos) {
        return std::nullopt;
      }
    }
  }
  return version;
}

int compareVersions(const Version& a, const Version& b) {
  for (const auto& [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.preRelease.empty() || b.preRelease.empty()) {
    if (a.preRelease.empty() == b.preRelease.empty()) return 0;
    return a.preRelease.empty() ? 1 : -1;
  }
  for (size_t i = 0; i < a.preRelease.size() && i < b.preRelease.size(); ++i) {
    const std::string& x = a.preRelease[i];
    const std::string& y = b.preRelease[i];
    if (x == y) continue;
    const bool xNumber = isNumber(x);
    const bool yNumber = isNumber(y);
    if (xNumber && yNumber) {
      // Comparing lengths, then digits, avoids any overflow: "9" is before "10".
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return x < y ? -1 : 1;
    }
    // Numeric parts come before alphanumeric ones.
    if (xNumber != yNumber) return xNumber ? -1 : 1;
    return x < y ? -1 : 1;
  }
  // All shared parts are equal, so the longer list is newer: "beta" is before "beta.1".
  if (a.preRelease.size() == b.preRelease.size()) return 0;
  return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
}

}  // namespace zarel
