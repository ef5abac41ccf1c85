/*
 * Pure text functions that clean, take apart and build S3 endpoints and region names.
 * normaliseEndpoint comes first for typed text, since endpointHost and clientEndpoint expect its
 * result. Regions have two readers: clientRegion answers "auto" when none is set, while
 * locationRegion answers nothing.
 */
#include "s3/s3_endpoint.h"

#include <algorithm>

namespace zarel {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The size check must come first, or the subtraction would wrap around for a text shorter than the
// suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Returns a view into its argument, so the string behind it must stay alive while the result is
// used.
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

// Changes only A to Z. Other bytes, including those of UTF-8 characters, pass through whatever the
// locale.
std::string asciiLower(std::string_view text) {
  std::string out(text);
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
  return std::string(rest.substr(0, rest.find('/')));
}

// Reduces an endpoint to scheme and host, dropping any path. On an OSS host it also removes a
// leading bucket label, so bucket "b1" turns "b1.oss-cn-beijing" plus the domain into
// "oss-cn-beijing" plus the domain.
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
  return endsWith(lowered, "." + std::string(kOssDomain)) && lowered.find("oss-") != std::string::npos;
}

std::string clientRegion(const std::optional<std::string>& region) {
  std::string value = trim(region.value_or(""));
  if (value.empty() || value == "auto") return "auto";
  if (startsWith(value, "oss-")) value.erase(0, 4);
  return value;
}

// Reads a region reported by a service. "EU" is S3's old name for eu-west-1. Unlike clientRegion
// it lets "auto" through, so discoverBuckets rules that out beforehand.
std::optional<std::string> locationRegion(std::string_view region) {
  std::string value = trim(region);
  if (asciiLower(value) == "eu") return "eu-west-1";
  if (startsWith(value, "oss-")) value.erase(0, 4);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> endpointRegion(std::string_view endpoint) {
  const std::string host = endpointHost(normaliseEndpoint(endpoint));
  std::string_view rest = stripScheme(host);
  // Looks at one dot-separated label at a time, so a bucket in front does no harm:
  // "b1.oss-cn-beijing" passes over "b1" and yields "cn-beijing".
  while (!rest.empty()) {
    const size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (startsWith(label, "oss-")) return std::string(label.substr(4));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return std::nullopt;
}

// Builds a provider's regional endpoint, or nothing for a blank or "auto" region or an unlisted
// provider. Ids must already be lower case.
std::optional<std::string> suggestedEndpoint(std::string_view provider, std::string_view region) {
  const std::string r = trim(region);
  if (r.empty() || r == "auto") return std::nullopt;
  if (provider == "aws") {
    if (r == "us-east-1") return "https://s3." + std::string(kAwsDomain);
    return "https://s3." + r + "." + std::string(kAwsDomain);
  }
  if (provider == "aliyun") return "https://oss-" + r + "." + std::string(kOssDomain);
  if (provider == "tencent") return "https://cos." + r + "." + std::string(kCosDomain);
  if (provider == "qiniu") return "https://s3-" + r + "." + std::string(kKodoDomain);
  if (provider == "volcengine") return "https://tos-s3-" + r + "." + std::string(kTosDomain);
  return std::nullopt;
}

// Uses the region exactly as given. Unlike suggestedEndpoint it neither trims nor rejects "auto",
// so the caller must pass a real region name.
std::string defaultAwsEndpoint(std::string_view region) {
  if (region == "us-east-1") return "https://s3." + std::string(kAwsDomain);
  return "https://s3." + std::string(region) + "." + std::string(kAwsDomain);
}

}  // namespace zarel
