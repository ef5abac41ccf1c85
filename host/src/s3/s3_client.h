#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "s3/http_transport.h"
#include "s3/sigv4.h"

namespace zarel {

// The kinds a failed request is reported as, with their fixed texts.
enum class S3FailureKind { Construction, Timeout, Dispatch, Response, Service, TooLarge };
const char* kindText(S3FailureKind kind);

// A failed S3 request. For service errors: the status, the response headers
// and the service's error code and message, read from the error document or,
// for answers without a body, from the OSS error header.
class S3Error : public std::runtime_error {
 public:
  S3Error(S3FailureKind kind, std::string cause);
  S3Error(long status, HeaderList headers, std::optional<std::string> code,
          std::optional<std::string> message);

  S3FailureKind kind() const { return kind_; }
  // 0 when no answer came.
  long status() const { return status_; }
  const HeaderList& headers() const { return headers_; }
  const std::optional<std::string>& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  // The transport's own words for failures without an answer; never holds
  // anything the request carried.
  const std::string& cause() const { return cause_; }
  // The kind text, then the status and the service's code when an answer
  // came: "service error (HTTP 503 SlowDown)".
  std::string summary() const;

 private:
  S3FailureKind kind_;
  std::string cause_;
  long status_ = 0;
  HeaderList headers_;
  std::optional<std::string> code_;
  std::optional<std::string> message_;
};

// The largest object a transfer moves unless the profile says otherwise.
inline constexpr std::uint64_t kDefaultMaxObjectBytes = 512ull * 1024 * 1024;

struct S3ClientOptions {
  std::string endpoint;  // scheme://host[:port]
  std::string region;
  bool virtualHosted = false;
  Credentials credentials;
  TransportSettings transport;
  Clock clock;
  // Objects larger than this are neither sent nor taken.
  std::uint64_t maxObjectBytes = kDefaultMaxObjectBytes;
};

struct BucketInfo {
  std::string name;
  std::optional<std::string> region;
};

struct ObjectInfo {
  std::optional<std::string> key;
  std::optional<long long> size;
  std::optional<std::string> lastModified;  // RFC 3339 UTC
};

struct ObjectPage {
  std::vector<ObjectInfo> objects;
  // With a delimiter: the key prefixes up to and including it, each standing
  // for every object beneath it.
  std::vector<std::string> commonPrefixes;
  std::optional<std::string> nextToken;  // set while the listing goes on
};

struct ObjectHead {
  long long size = 0;
  std::optional<std::string> etag;
};

struct FetchedObject {
  // Empty when a sink took the body.
  std::string body;
  std::optional<std::string> etag;
  // The object still has the ETag the request named: no body came.
  bool notModified = false;
};

// Preconditions of a PUT, sent as they are; services that do not know them
// ignore them.
struct PutConditions {
  std::optional<std::string> ifMatch;
  std::optional<std::string> ifNoneMatch;
};

// S3 REST operations, each one signed request (retried as the transport
// does). Throws S3Error; object operations refuse an empty key, which would
// name the bucket itself.
class S3Client {
 public:
  explicit S3Client(S3ClientOptions options);

  void headBucket(const std::string& bucket) const;
  std::vector<BucketInfo> listBuckets() const;
  std::optional<std::string> bucketLocation(const std::string& bucket) const;
  ObjectPage listObjectsPage(const std::string& bucket, const std::string& prefix,
                             const std::optional<std::string>& continuationToken,
                             const std::optional<std::string>& delimiter = std::nullopt) const;
  ObjectHead headObject(const std::string& bucket, const std::string& key) const;
  FetchedObject getObject(const std::string& bucket, const std::string& key,
                          const std::optional<std::string>& ifNoneMatch = std::nullopt) const;
  // The same with the body streamed into `sink` as it arrives.
  FetchedObject getObjectInto(const std::string& bucket, const std::string& key,
                              const std::optional<std::string>& ifNoneMatch, BodySink& sink) const;
  // The stored object's ETag when the service names it.
  std::optional<std::string> putObject(const std::string& bucket, const std::string& key, const RequestBody& body,
                                       const std::string& contentType, const PutConditions& conditions = {}) const;
  void deleteObject(const std::string& bucket, const std::string& key) const;

  const S3ClientOptions& options() const { return options_; }

 private:
  // Answers other than objects (listings, locations) are kept in memory up
  // to a fixed limit; object bodies up to the object limit.
  HttpResponse exchange(const std::string& method, const std::string& bucket, const std::string& key,
                        const HeaderList& query, const HeaderList& headers, const RequestBody& body = {},
                        const ResponseHandling& handling = {}) const;
  HttpResponse send(const std::string& method, const std::string& bucket, const std::string& key,
                    const HeaderList& query, const HeaderList& headers, const RequestBody& body = {}) const;
  FetchedObject fetch(const std::string& bucket, const std::string& key, const std::optional<std::string>& ifNoneMatch,
                      BodySink* sink) const;

  S3ClientOptions options_;
  SigV4Signer signer_;
};

// A ListObjectsV2 answer. Keys are percent-decoded when the answer says it
// encoded them. Throws S3Error (response error) for any other document.
ObjectPage parseObjectListing(std::string_view xml);

// S3's "2024-03-07T10:00:00.000Z" as RFC 3339 UTC ending in "Z", with
// fractional seconds only when they are not zero; nullopt when unreadable.
std::optional<std::string> rfc3339Utc(const std::string& timestamp);

}  // namespace zarel
