#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarel {

// Provider service domains.
inline constexpr std::string_view kAwsDomain = "amazonaws.com";
inline constexpr std::string_view kOssDomain = "aliyuncs.com";
inline constexpr std::string_view kCosDomain = "myqcloud.com";
inline constexpr std::string_view kKodoDomain = "qiniucs.com";
inline constexpr std::string_view kTosDomain = "volces.com";

std::string trim(std::string_view text);
std::string asciiLower(std::string_view text);

// "https://" added when there is no http(s) scheme; trailing "/" removed.
std::string normaliseEndpoint(std::string_view typed);
// The host (with any port) of a normalised endpoint.
std::string endpointHost(std::string_view normalised);
// scheme://host of a normalised endpoint, without the bucket label that an
// OSS host may carry in front.
std::string clientEndpoint(std::string_view normalised, std::string_view bucket);
bool isOssHost(std::string_view host);
// Trimmed; empty gives "auto"; a leading "oss-" is dropped.
std::string clientRegion(const std::optional<std::string>& region);
// A region read from a listing or location answer; nullopt when unknown.
std::optional<std::string> locationRegion(std::string_view region);
// The region an OSS endpoint names ("oss-cn-hangzhou…" gives "cn-hangzhou").
std::optional<std::string> endpointRegion(std::string_view endpoint);
// The provider's endpoint for a region; nullopt when it has none.
std::optional<std::string> suggestedEndpoint(std::string_view provider, std::string_view region);
// S3's rules for bucket names: 3 to 63 characters of lower-case letters,
// digits, "." and "-", a letter or digit at each end, no ".." and not an
// IPv4 address. Only such a name stands safely in a host name or a path.
bool isValidBucketName(std::string_view name);
// A host name or IP address with an optional port and nothing else (no
// user, path, query or fragment): all that an address built from a profile
// may name.
bool isPlainAuthority(std::string_view authority);
// Where the client goes without an endpoint override.
std::string defaultAwsEndpoint(std::string_view region);

}  // namespace zarel
