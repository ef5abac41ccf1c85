#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "s3/sigv4.h"

namespace zarel {

// What a request sends: bytes in memory or the start of an open file, read
// from any offset (a retry sends them again).
class RequestBody {
 public:
  RequestBody() = default;
  // Viewed, not copied: the caller keeps the bytes alive for the exchange.
  static RequestBody of(std::string_view bytes);
  // The first `size` bytes of the open file `fd`, read as they are sent; the
  // caller keeps the descriptor open for the exchange.
  static RequestBody ofFile(int fd, std::uint64_t size);

  std::uint64_t size() const { return size_; }
  // Up to `length` bytes from `offset` into `out`; how many. Throws
  // std::exception when the file cannot be read.
  size_t read(std::uint64_t offset, char* out, size_t length) const;
  // SHA-256 of every byte, in lower-case hexadecimal.
  std::string sha256() const;

 private:
  std::string_view bytes_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  RequestBody body;
};

struct HttpResponse {
  long status = 0;
  HeaderList headers;  // names lower-cased, in the order received
  // The body, unless a sink took it.
  std::string body;
  // Attempts the exchange took, the answered one included.
  int attempts = 1;
};

// Takes the body of a successful (2xx) answer as it arrives instead of
// memory. Answers of other statuses (error documents) stay in memory.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // An attempt's body begins: what an earlier attempt gave is dropped.
  virtual void restart() = 0;
  // Throws std::exception when the bytes cannot be kept; the exchange ends
  // with that exception.
  virtual void write(std::string_view bytes) = 0;
};

// How a request takes its answer's body.
struct ResponseHandling {
  // The largest successful body accepted: one announced or grown larger ends
  // the request at once (TransportFailure::TooLarge), without a retry.
  std::uint64_t maxBodyBytes = 16 * 1024 * 1024;
  BodySink* sink = nullptr;
};

// How a request failed before a complete answer arrived.
enum class TransportFailure { Construction, Timeout, Dispatch, Response, TooLarge };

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
  // extended by a second for each 64 KiB that has moved either way. What a
  // server announces extends nothing: a trickle cannot keep a request alive.
  long deadlineMs = 120'000;
  int maxAttempts = 4;
  // Certificates to trust instead of the system's (a PEM file); empty: the system's.
  std::string trustedCertificates;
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
// no answer came, or what the body's file or the sink threw.
HttpResponse performHttp(const RequestBuilder& build, const TransportSettings& settings,
                         const ResponseHandling& handling = {});

// "the object is larger than the limit of 512 MiB"
std::string tooLargeText(std::uint64_t limitBytes);

// Whether an answer's status is worth another attempt.
bool isRetryableStatus(long status);

}  // namespace zarel
