#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "s3/http_transport.h"
#include "s3/sigv4.h"

namespace zarel {

// The kinds a failed request is reported as, with their fixed texts.
enum class S3FailureKind { Construction, Timeout, Dispatch, Response, Service };
const char* kindText(S3FailureKind kind);

// A failed S3 request. For service errors: the status, the response headers
// and the error document's code and message when it had them.
class S3Error : public std::runtime_error {
 public:
  S3Error(S3FailureKind kind, std::string cause);
  S3Error(long status, HeaderList headers, std::optional<std::string> code,
          std::optional<std::string> message);

  S3FailureKind kind() const { return kind_; }
  long status() const { return status_; }
  const HeaderList& headers() const { return headers_; }
  const std::optional<std::string>& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  // Full rendering for diagnosis: kind, cause or status and response
  // headers. Never holds anything the request carried.
  std::string debugText() const;

 private:
  S3FailureKind kind_;
  std::string cause_;
  long status_ = 0;
  HeaderList headers_;
  std::optional<std::string> code_;
  std::optional<std::string> message_;
};

struct S3ClientOptions {
  std::string endpoint;  // scheme://host[:port]
  std::string region;
  bool virtualHosted = false;
  Credentials credentials;
  TransportSettings transport;
  Clock clock;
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
  std::optional<std::string> nextToken;  // set while the listing goes on
};

// S3 REST operations, each one signed request. Throws S3Error.
class S3Client {
 public:
  explicit S3Client(S3ClientOptions options);

  void headBucket(const std::string& bucket) const;
  std::vector<BucketInfo> listBuckets() const;
  std::optional<std::string> bucketLocation(const std::string& bucket) const;
  ObjectPage listObjectsPage(const std::string& bucket, const std::string& prefix,
                             const std::optional<std::string>& continuationToken) const;
  std::string getObject(const std::string& bucket, const std::string& key) const;
  void putObject(const std::string& bucket, const std::string& key, const std::string& body,
                 const std::string& contentType) const;
  void deleteObject(const std::string& bucket, const std::string& key) const;

  const S3ClientOptions& options() const { return options_; }

 private:
  HttpResponse send(const std::string& method, const std::string& bucket, const std::string& key,
                    const HeaderList& query, HeaderList headers, const std::string& body) const;

  S3ClientOptions options_;
  SigV4Signer signer_;
};

// S3's "2024-03-07T10:00:00.000Z" as RFC 3339 UTC ending in "Z", with
// fractional seconds only when they are not zero; nullopt when unreadable.
std::optional<std::string> rfc3339Utc(const std::string& timestamp);

}  // namespace zarel
