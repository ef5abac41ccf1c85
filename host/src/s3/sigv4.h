#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// OpenSSL's digest context (EVP_MD_CTX).
struct evp_md_ctx_st;

namespace zarel {

using Clock = std::function<std::chrono::system_clock::time_point()>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Credentials {
  std::string accessKeyId;
  std::string secretAccessKey;
};

// What the signature covers. `path` is already percent-encoded as it goes on
// the wire; query names and values are raw and encoded by the signer.
struct SigningRequest {
  std::string method;
  std::string path;
  HeaderList query;
  HeaderList headers;  // must hold "host"
  std::string payloadHash;
};

// Percent-encodes everything but RFC 3986 unreserved characters ("/" too
// when `keepSlash`).
std::string uriEncode(std::string_view text, bool keepSlash);
std::string sha256Hex(std::string_view bytes);

// SHA-256 of bytes that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // Lower-case hexadecimal; ends the digest.
  std::string hex();

 private:
  ::evp_md_ctx_st* context_;
};

// AWS Signature Version 4 for the "s3" service.
class SigV4Signer {
 public:
  SigV4Signer(Credentials credentials, std::string region, Clock clock);

  // Adds x-amz-date and x-amz-content-sha256 to the request's headers and
  // returns the Authorization header value.
  std::string sign(SigningRequest& request) const;

  const std::string& region() const { return region_; }

 private:
  Credentials credentials_;
  std::string region_;
  Clock clock_;
};

}  // namespace zarel
