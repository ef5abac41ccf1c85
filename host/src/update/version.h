#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarel {

// A release version: major.minor.patch with an optional pre-release part
// ("1.2.0-beta.1"); build metadata after "+" is ignored.
struct Version {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long patch = 0;
  std::vector<std::string> preRelease;
};

// Empty when the text is no version ("v1.2", "1.2", "1.2.x").
std::optional<Version> parseVersion(const std::string& text);

// Negative, zero or positive as `a` is older than, equal to or newer than
// `b`, by the usual precedence (a pre-release comes before its release).
int compareVersions(const Version& a, const Version& b);

}  // namespace zarel
