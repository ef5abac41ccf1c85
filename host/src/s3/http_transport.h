#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "s3/sigv4.h"

namespace zarel {

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  // Viewed, not copied: the caller keeps the bytes alive for the exchange.
  std::string_view body;
};

struct HttpResponse {
  long status = 0;
  HeaderList headers;  // names lower-cased, in the order received
  std::string body;
  // Attempts the exchange took, the answered one included.
  int attempts = 1;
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

// Lets a quitting process end its transfers at once: running attempts are
// abandoned, back-off waits end and no new attempt starts.
class TransferCancellation {
 public:
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // Waits for `duration`; false when cancelled meanwhile.
  bool sleepFor(std::chrono::milliseconds duration) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  std::atomic<bool> cancelled_{false};
};

struct TransportSettings {
  long connectTimeoutMs = 10'000;
  // An attempt that moves less than 1 KiB a second for this long is
  // abandoned (and retried): a trickling server cannot hold a worker.
  long stallTimeoutSeconds = 30;
  // Every attempt and back-off wait of one request ends by this deadline,
  // extended by a second for each 64 KiB of body known to travel.
  long deadlineMs = 120'000;
  int maxAttempts = 4;
  std::shared_ptr<const TransferCancellation> cancellation = std::make_shared<TransferCancellation>();
};

// Builds the request of one attempt; called again before each retry so that
// a signature carries the time it is sent at.
using RequestBuilder = std::function<HttpRequest()>;

// One HTTP exchange over libcurl: TLS verified, http(s) only, no redirects,
// the path sent exactly as given. For idempotent requests only: an answer of
// 429 or 5xx (but 501), a refused, reset or cut connection and a stalled
// attempt are retried with jittered exponential back-off while attempts and
// the deadline allow. Each thread keeps one connection cache, and every
// thread shares resolved names and TLS sessions, so back-to-back requests to
// one service reuse their connection.
// Answers the last response whatever its status; throws TransportError when
// no answer came.
HttpResponse performHttp(const RequestBuilder& build, const TransportSettings& settings);

// Whether an answer's status is worth another attempt.
bool isRetryableStatus(long status);

}  // namespace zarel
