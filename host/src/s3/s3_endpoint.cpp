/*
 * Turns what a user typed or a service answered into endpoints, regions and bucket names fit for
 * requests. Typed endpoints go through normaliseEndpoint first, which gives them a scheme;
 * endpointHost and clientEndpoint work on that form. Regions from settings pass clientRegion and
 * those from service answers locationRegion, and both drop an "oss-" prefix so that the result can
 * be compared with endpointRegion or put into a host pattern. The functions keep no state and send
 * nothing.
 */
#include "s3/s3_endpoint.h"

#include <algorithm>

namespace zarel {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix just compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first: for a shorter text the subtraction would wrap around and substr
  // would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Plain range checks, unlike the functions of <cctype>, do not depend on the locale and accept
// negative char values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || isDigit(c); }
bool isLetterOrDigit(char c) { return isLowerOrDigit(c) || (c >= 'A' && c <= 'Z'); }

// A region as it may stand in a host name label: letters, digits and "-".
bool isRegionLabel(std::string_view region) {
  return !region.empty() &&
         std::all_of(region.begin(), region.end(), [](char c) { return isLetterOrDigit(c) || c == '-'; });
}

// Asks for four dotted groups of one to three digits and does not look at their values, so a group
// of 999 counts as well.
bool looksLikeIpv4(std::string_view name) {
  int parts = 0;
  while (!name.empty()) {
    const size_t dot = name.find('.');
    const std::string_view part = name.substr(0, dot);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isDigit)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return parts == 4;
}

std::string_view stripScheme(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (startsWith(url, scheme)) return url.substr(scheme.size());
  }
  return url;
}

}  // namespace

std::string trim(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  // Only A to Z change. The bytes of other UTF-8 characters pass through untouched, so a lowered
  // service message stays readable text.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return out;
}

std::string normaliseEndpoint(std::string_view typed) {
  std::string url = trim(typed);
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (!startsWith(url, "http://") && !startsWith(url, "https://")) url = "https://" + url;
  return url;
}

std::string endpointHost(std::string_view normalised) {
  const size_t separator = normalised.find("://");
  std::string_view rest = separator == std::string_view::npos ? normalised : normalised.substr(separator + 3);
  // Without a slash find gives npos and substr takes the whole rest. A port stays part of the
  // result.
  return std::string(rest.substr(0, rest.find('/')));
}

// Rebuilds the endpoint from scheme and host, which drops any path. If an OSS host starts with the
// bucket's own label, that label goes too: for bucket "docs", a host "docs.oss-cn-beijing.…"
// becomes "oss-cn-beijing.…". The dot in the compared label keeps "docs2.oss-…" from matching.
std::string clientEndpoint(std::string_view normalised, std::string_view bucket) {
  const size_t separator = normalised.find("://");
  if (separator == std::string_view::npos) return std::string(normalised);
  std::string host = endpointHost(normalised);
  const std::string bucketLabel = std::string(bucket) + ".";
  if (!bucket.empty() && isOssHost(host) && startsWith(host, bucketLabel)) {
    host.erase(0, bucketLabel.size());
  }
  return std::string(normalised.substr(0, separator)) + "://" + host;
}

bool isOssHost(std::string_view host) {
  const std::string lowered = asciiLower(host);
  // The leading dot ties the match to a whole label, so a domain that merely ends in the same
  // letters does not count.
  return endsWith(lowered, "." + std::string(kOssDomain)) && lowered.find("oss-") != std::string::npos;
}

std::string clientRegion(const std::optional<std::string>& region) {
  std::string value = trim(region.value_or(""));
  // Blank and "auto" come out alike, so callers need only test for "auto" to learn that no region
  // is set.
  if (value.empty() || value == "auto") return "auto";
  if (startsWith(value, "oss-")) value.erase(0, 4);
  return value;
}

std::optional<std::string> locationRegion(std::string_view region) {
  std::string value = trim(region);
  // "EU" is an old S3 location value that stands for eu-west-1.
  if (asciiLower(value) == "eu") return "eu-west-1";
  if (startsWith(value, "oss-")) value.erase(0, 4);
  // Blank gives nullopt and not "auto", which lets discoverBuckets go on to its next source for
  // the region.
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> endpointRegion(std::string_view endpoint) {
  const std::string host = endpointHost(normaliseEndpoint(endpoint));
  std::string_view rest = stripScheme(host);
  while (!rest.empty()) {
    const size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    // Labels are tried from left to right, so a bucket name in front is passed over:
    // "docs.oss-cn-beijing.…" gives "cn-beijing".
    if (startsWith(label, "oss-")) return std::string(label.substr(4));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return std::nullopt;
}

std::optional<std::string> suggestedEndpoint(std::string_view provider, std::string_view region) {
  const std::string r = trim(region);
  // A region read from a service's answer must not carry a host of its own.
  if (r.empty() || r == "auto" || !isRegionLabel(r)) return std::nullopt;
  if (provider == "aws") {
    // us-east-1 uses the S3 host without a region in its name.
    if (r == "us-east-1") return "https://s3." + std::string(kAwsDomain);
    return "https://s3." + r + "." + std::string(kAwsDomain);
  }
  if (provider == "aliyun") return "https://oss-" + r + "." + std::string(kOssDomain);
  if (provider == "tencent") return "https://cos." + r + "." + std::string(kCosDomain);
  if (provider == "qiniu") return "https://s3-" + r + "." + std::string(kKodoDomain);
  if (provider == "volcengine") return "https://tos-s3-" + r + "." + std::string(kTosDomain);
  // Reached by providers without a host pattern, such as "cloudflare" and "custom"; callers then
  // use the profile's endpoint.
  return std::nullopt;
}

bool isValidBucketName(std::string_view name) {
  if (name.size() < 3 || name.size() > 63) return false;
  if (!isLowerOrDigit(name.front()) || !isLowerOrDigit(name.back())) return false;
  const bool allowed = std::all_of(name.begin(), name.end(), [](char c) { return isLowerOrDigit(c) || c == '.' || c == '-'; });
  // "my-bucket" passes, while "a..b" fails for its empty label and four groups of digits fail
  // because they would read as an IP address.
  return allowed && name.find("..") == std::string_view::npos && !looksLikeIpv4(name);
}

// Accepts a host with an optional port and nothing more. Characters such as "@", "/" and "?" are
// in none of the allowed sets, so user info, a path or a query makes it fail.
bool isPlainAuthority(std::string_view authority) {
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view address = host.substr(1, close - 1);
    // Looks at the characters only, not at the grammar of IPv6: "[a::1]:9000" passes and "[a::1]x"
    // does not.
    const bool ipv6 = !address.empty() && std::all_of(address.begin(), address.end(), [](char c) {
      return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
    if (!ipv6) return false;
    host = host.substr(close + 1);
    if (host.empty()) return true;
    if (host.front() != ':') return false;
    host.remove_prefix(1);
    return !host.empty() && host.size() <= 5 && std::all_of(host.begin(), host.end(), isDigit);
  }
  const size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    // A colon without digits after it is refused. The port is judged by length and digits, not by
    // its value.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit)) return false;
    host = host.substr(0, colon);
  }
  // A dot at either end or two in a row would mean an empty label.
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(host.begin(), host.end(), [](char c) { return isLetterOrDigit(c) || c == '.' || c == '-' || c == '_'; });
}

// Unlike suggestedEndpoint, this neither trims nor checks the region, so the caller must pass one
// that fits into a host name.
std::string defaultAwsEndpoint(std::string_view region) {
  if (region == "us-east-1") return "https://s3." + std::string(kAwsDomain);
  return "https://s3." + std::string(region) + "." + std::string(kAwsDomain);
}

}  // namespace zarel
