#pragma once

#include <stdexcept>
#include <string>

#include "s3/sigv4.h"

namespace zarel {

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  HeaderList headers;  // names lower-cased, in the order received
  std::string body;
};

// How a request failed before a complete answer arrived.
enum class TransportFailure { Construction, Timeout, Dispatch, Response };

class TransportError : public std::runtime_error {
 public:
  TransportError(TransportFailure kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  TransportFailure kind() const { return kind_; }

 private:
  TransportFailure kind_;
};

struct TransportSettings {
  long connectTimeoutMs = 10'000;
  // A transfer that moves no byte for this long is abandoned.
  long stallTimeoutSeconds = 30;
};

// One HTTP exchange over libcurl: TLS verified, http(s) only, no redirects,
// the path sent exactly as given. Throws TransportError.
HttpResponse performHttp(const HttpRequest& request, const TransportSettings& settings);

}  // namespace zarel
