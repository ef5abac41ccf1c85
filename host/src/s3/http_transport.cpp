/*
 * Sends HTTP requests through libcurl and repeats those whose failure may pass. A request is
 * built, run on the calling thread's own handle, and its status or classified failure decides
 * whether to wait and try again. During a transfer libcurl calls back into functions that share
 * one record of the attempt: they feed the body, gather headers and answer bytes, and watch for
 * quitting and the deadline. Quitting, an oversized answer and a local read or write error are
 * noted in that record, since libcurl's result code alone does not tell them apart. One deadline
 * spans all attempts and the waits between them.
 */
#include "s3/http_transport.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <random>
#include <variant>

#include "s3/s3_endpoint.h"
#include "vault/os_error.h"

namespace zarel {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kLowSpeedBytesPerSecond = 1024;
constexpr curl_off_t kAllowanceBytesPerSecond = 64 * 1024;
constexpr milliseconds kBackoffBase{200};
constexpr milliseconds kBackoffCap{3000};
// A body announced as larger than this is still read, just not reserved up front.
constexpr size_t kLargestReservation = 256 * 1024 * 1024;
// What is kept of an unsuccessful answer's body: its error document.
constexpr size_t kErrorBodyLimit = 64 * 1024;
constexpr const char* kCancelledText = "transfer cancelled: the application is quitting";

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Resolved names and TLS sessions, shared by every thread's handle.
// Connections are not: libcurl cannot share them between threads safely.
class SharedCaches {
 public:
  // Handles on several threads use these caches at once, so libcurl needs the lock callbacks to
  // guard them.
  SharedCaches() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  CURLSH* get() const { return share_; }

 private:
  // Each kind of shared data has its own mutex, so a name lookup does not wait for a TLS session.
  // The access kind is ignored: readers exclude each other too.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedCaches*>(self)->mutexes_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedCaches*>(self)->mutexes_[data].unlock();
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  CURLSH* share_;
};

CURLSH* sharedCaches() {
  // Never freed: thread handles may use it until their threads end.
  static SharedCaches* const caches = new SharedCaches();
  return caches->get();
}

// One handle per thread, kept between requests with its live connections.
class ThreadHandle {
 public:
  ThreadHandle() : handle_(curl_easy_init()) {}
  ~ThreadHandle() {
    if (handle_) curl_easy_cleanup(handle_);
  }
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

// The global set-up must come before the first handle is made. The handle is created at a thread's
// first request and cleaned up when that thread ends.
CURL* threadHandle() {
  initialiseCurlOnce();
  thread_local ThreadHandle handle;
  return handle.get();
}

// The request's end: a base time plus a second for every 64 KiB that has
// moved either way. A server that announces a large body and trickles earns
// nothing by announcing it.
class Deadline {
 public:
  // The clock starts at construction, so time spent on failed attempts and on waiting counts
  // against the base.
  explicit Deadline(long baseMs) : base_(SteadyClock::now() + milliseconds(baseMs)) {}
  void credit(curl_off_t bytes) { movedBytes_ += bytes; }
  SteadyClock::time_point at() const {
    // For example, 1 MiB moved gives 1048576 * 1000 / 65536 = 16000 ms, sixteen seconds more.
    return base_ + milliseconds(movedBytes_ * 1000 / kAllowanceBytesPerSecond);
  }

 private:
  SteadyClock::time_point base_;
  curl_off_t movedBytes_ = 0;
};

// What the libcurl callbacks of one attempt read and write. The deadline is shared with the other
// attempts of the exchange; the counters, flags and response start afresh for each.
struct Attempt {
  const TransportSettings& settings;
  const ResponseHandling& handling;
  Deadline& deadline;
  const RequestBody& body;
  bool headOnly;
  std::uint64_t sent = 0;
  // Bytes of this attempt already credited to the deadline.
  curl_off_t credited = 0;
  // Body bytes of a successful answer received so far.
  std::uint64_t received = 0;
  long status = 0;
  HttpResponse response;
  // Set when quitting ended the attempt; otherwise an abort is the deadline's.
  bool cancelled = false;
  bool tooLarge = false;
  // The body's file or the sink failed; the exchange ends with it.
  std::exception_ptr localFailure;
};

bool isSuccess(long status) { return status >= 200 && status < 300; }

size_t collectBody(char* data, size_t size, size_t count, void* target) {
  auto& attempt = *static_cast<Attempt*>(target);
  const std::string_view bytes(data, size * count);
  std::string& kept = attempt.response.body;
  if (!isSuccess(attempt.status)) {
    // With 60 KiB kept, a 16 KiB piece adds its first 4 KiB. The whole piece is still reported as
    // taken, because a smaller count would make libcurl abort and the caller would lose the
    // status.
    kept.append(bytes.substr(0, kErrorBodyLimit - std::min(kept.size(), kErrorBodyLimit)));
    return bytes.size();
  }
  // The received count never passes the limit, so the subtraction cannot wrap. With a limit of 100
  // and 90 received, 10 more bytes pass and 11 are refused.
  if (bytes.size() > attempt.handling.maxBodyBytes - attempt.received) {
    attempt.tooLarge = true;
    return 0;
  }
  attempt.received += bytes.size();
  if (!attempt.handling.sink) {
    kept.append(bytes);
    return bytes.size();
  }
  try {
    attempt.handling.sink->write(bytes);
  } catch (...) {
    // An exception must not travel through libcurl's C code, so it is stored here and rethrown by
    // attemptOnce after the transfer has stopped.
    attempt.localFailure = std::current_exception();
    return 0;
  }
  return bytes.size();
}

size_t collectHeader(char* data, size_t size, size_t count, void* target) {
  auto& attempt = *static_cast<Attempt*>(target);
  auto& response = attempt.response;
  std::string_view line(data, size * count);
  // A new status line (after an interim answer) starts a fresh header set.
  if (line.substr(0, 5) == "HTTP/") {
    response.headers.clear();
    const size_t space = line.find(' ');
    // "HTTP/1.1 404 Not Found" gives 404. The status is needed already here, because the header
    // and body callbacks treat success and failure differently before the transfer ends.
    attempt.status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string name = asciiLower(trim(line.substr(0, colon)));
    std::string value = trim(line.substr(colon + 1));
    // A HEAD answer announces the size of a body that is not sent, and an error body is cut by
    // collectBody, so neither is refused for its length. For the rest this stops an oversized body
    // before its first byte; collectBody still counts, as the header may be absent.
    if (name == "content-length" && isSuccess(attempt.status) && !attempt.headOnly) {
      const std::uint64_t announced = std::strtoull(value.c_str(), nullptr, 10);
      if (announced > attempt.handling.maxBodyBytes) {
        attempt.tooLarge = true;
        return 0;
      }
      if (!attempt.handling.sink) response.body.reserve(std::min<std::uint64_t>(announced, kLargestReservation));
    }
    // Names are stored in lower case, and a repeated header stays as separate entries in the order
    // received.
    response.headers.emplace_back(std::move(name), std::move(value));
  }
  return size * count;
}

// The read position lives in the attempt, so seekBody rewinds by changing that number alone. A
// return of 0 tells libcurl that the body has ended.
size_t sendBody(char* buffer, size_t size, size_t count, void* source) {
  auto& attempt = *static_cast<Attempt*>(source);
  try {
    const size_t chunk = attempt.body.read(attempt.sent, buffer, size * count);
    attempt.sent += chunk;
    return chunk;
  } catch (...) {
    attempt.localFailure = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

// libcurl rewinds the body when it sends the request again on a fresh
// connection (a kept connection the server had closed).
int seekBody(void* source, curl_off_t offset, int origin) {
  auto& attempt = *static_cast<Attempt*>(source);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > attempt.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  attempt.sent = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// libcurl calls this during the transfer, also while no data moves, and a nonzero return ends it
// with CURLE_ABORTED_BY_CALLBACK. Quitting is checked first and flagged, so that classify can tell
// it from a passed deadline.
int watchProgress(void* target, curl_off_t, curl_off_t downloadNow, curl_off_t, curl_off_t uploadNow) {
  auto& attempt = *static_cast<Attempt*>(target);
  if (attempt.settings.cancellation->cancelled()) {
    attempt.cancelled = true;
    return 1;
  }
  const curl_off_t moved = downloadNow + uploadNow;
  // The counters are running totals, so just the growth is credited: going from 100 to 150 credits
  // 50, and a total that falls back credits nothing.
  if (moved > attempt.credited) {
    attempt.deadline.credit(moved - attempt.credited);
    attempt.credited = moved;
  }
  return SteadyClock::now() >= attempt.deadline.at() ? 1 : 0;
}

struct Failure {
  TransportError error;
  bool retryable;
};

// Turns a libcurl code into the error for the caller and says whether another attempt may help.
// The size flag is checked first, because a refused body would otherwise reach the default case as
// a plain write error.
Failure classify(CURLcode code, const Attempt& attempt, const char* errorText) {
  if (attempt.tooLarge) {
    return {TransportError(TransportFailure::TooLarge, tooLargeText(attempt.handling.maxBodyBytes)), false};
  }
  const std::string text =
      std::string(curl_easy_strerror(code)) + " (" + (errorText[0] ? errorText : curl_easy_strerror(code)) + ")";
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      if (attempt.cancelled) return {TransportError(TransportFailure::Dispatch, kCancelledText), false};
      // Not retryable, as all attempts share the deadline that has just passed.
      return {TransportError(TransportFailure::Timeout, "the request's deadline passed"), false};
    case CURLE_OPERATION_TIMEDOUT:
      // A slow connect and a stalled transfer both end here, and a new attempt may fare better.
      return {TransportError(TransportFailure::Timeout, text), true};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
      return {TransportError(TransportFailure::Construction, text), false};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      return {TransportError(TransportFailure::Response, text), true};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return {TransportError(TransportFailure::Response, text), false};
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return {TransportError(TransportFailure::Dispatch, text), true};
    default:
      // Unknown hosts and TLS failures do not mend themselves in a second.
      return {TransportError(TransportFailure::Dispatch, text), false};
  }
}

// A line break inside a value would begin a header of its own, and a null character would cut the
// text short where it is passed on as a C string.
bool holdsLineBreak(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// One attempt on this thread's handle: the answer, or why none came.
std::variant<HttpResponse, Failure> attemptOnce(const HttpRequest& request, Attempt& attempt) {
  CURL* h = threadHandle();
  if (!h) return Failure{TransportError(TransportFailure::Construction, "could not create an HTTP handle"), false};
  curl_slist* rawHeaders = nullptr;
  for (const auto& [name, value] : request.headers) {
    if (holdsLineBreak(name) || holdsLineBreak(value)) {
      curl_slist_free_all(rawHeaders);
      return Failure{TransportError(TransportFailure::Construction, "a header holds a line break"), false};
    }
    rawHeaders = curl_slist_append(rawHeaders, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip before bodies.
  rawHeaders = curl_slist_append(rawHeaders, "Expect:");
  // Takes ownership once the list is complete; the early return above frees it by hand. libcurl
  // keeps just the pointer, so the list must live until the transfer is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(rawHeaders, curl_slist_free_all);

  char errorText[CURL_ERROR_SIZE] = {};
  const TransportSettings& settings = attempt.settings;
  // Options start over; live connections, names and sessions stay.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_SHARE, sharedCaches());
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back to the caller as an ordinary 3xx answer.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  // Without this libcurl may use signals for timeouts, which does not work reliably with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.trustedCertificates.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.trustedCertificates.c_str());
  // libcurl would otherwise fold dot segments, turning "/a/../b" into "/b" and so asking for a
  // different address.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  // Fewer than 1024 bytes per second for the whole stall time ends the attempt as a timeout, which
  // classify marks retryable.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &attempt);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &attempt);
  // The progress callback is not called unless this is switched off.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &attempt);
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "PUT" || request.method == "POST") {
    // A body is sent the same way for both; a POST names itself over the upload's PUT.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    if (request.method == "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "POST");
    curl_easy_setopt(h, CURLOPT_READFUNCTION, sendBody);
    curl_easy_setopt(h, CURLOPT_READDATA, &attempt);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekBody);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &attempt);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    // Another method, such as DELETE, goes out like a GET with its name replaced; request.body is
    // not sent.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // An earlier attempt may have failed after writing part of a body, so the sink is told before
  // each new one.
  if (attempt.handling.sink) attempt.handling.sink->restart();
  const CURLcode code = curl_easy_perform(h);
  // A local file or sink error outranks libcurl's code and leaves performHttp as it is, without a
  // retry.
  if (attempt.localFailure) std::rethrow_exception(attempt.localFailure);
  if (code != CURLE_OK) return classify(code, attempt, errorText);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &attempt.response.status);
  return std::move(attempt.response);
}

// Picks a random wait between half the ceiling and the ceiling, so that clients failing together
// do not return together. Retry 1 waits 100 to 200 ms, retry 2 waits 200 to 400, and from retry 5
// on the cap gives 1500 to 3000. The shift is limited to 8 so that it cannot overflow.
milliseconds backoff(int retry) {
  thread_local std::minstd_rand random(std::random_device{}());
  const milliseconds ceiling = std::min(kBackoffCap, kBackoffBase * (1 << std::min(retry - 1, 8)));
  std::uniform_int_distribution<long> jittered(ceiling.count() / 2, ceiling.count());
  return milliseconds(jittered(random));
}

}  // namespace

void TransferCancellation::cancel() {
  {
    // Setting the flag under the mutex keeps a sleeper from missing the wake-up between its check
    // and its wait.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
}

// True when the full time passed, false as soon as the transfer is cancelled, including when it
// already was.
bool TransferCancellation::sleepFor(milliseconds duration) const {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return cancelled_.load(); });
}

std::string tooLargeText(std::uint64_t limitBytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // 5242880 reads "5 MiB", while 5242881 reads "5242881 bytes".
  const std::string limit =
      limitBytes % kMiB == 0 ? std::to_string(limitBytes / kMiB) + " MiB" : std::to_string(limitBytes) + " bytes";
  return "the object is larger than the limit of " + limit;
}

RequestBody RequestBody::of(std::string_view bytes) {
  RequestBody body;
  body.bytes_ = bytes;
  body.size_ = bytes.size();
  return body;
}

RequestBody RequestBody::ofFile(int fd, std::uint64_t size) {
  RequestBody body;
  body.fd_ = fd;
  body.size_ = size;
  return body;
}

// May return fewer bytes than asked for, and 0 at the end. pread takes the offset with each call
// and leaves the descriptor's own position alone, so reading again from the start needs no rewind.
size_t RequestBody::read(std::uint64_t offset, char* out, size_t length) const {
  if (offset >= size_) return 0;
  length = static_cast<size_t>(std::min<std::uint64_t>(length, size_ - offset));
  if (fd_ < 0) {
    std::copy_n(bytes_.data() + offset, length, out);
    return length;
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    // A read interrupted by a signal is simply repeated.
    if (errno != EINTR) throw std::runtime_error(osErrorText(errno));
  }
}

std::string RequestBody::sha256() const {
  if (fd_ < 0) return sha256Hex(bytes_);
  Sha256 digest;
  std::string buffer(1024 * 1024, '\0');
  for (std::uint64_t offset = 0; offset < size_;) {
    const size_t got = read(offset, buffer.data(), buffer.size());
    // Without this check a file shorter than its stated size would keep the loop running forever.
    if (got == 0) throw std::runtime_error("the file ended early");
    digest.update(std::string_view(buffer.data(), got));
    offset += got;
  }
  return digest.hex();
}

// 429, 500 and 503 are worth another try; 404 is not, nor is 501, since a server lacking the
// function will still lack it moments later.
bool isRetryableStatus(long status) { return status == 429 || (status >= 500 && status != 501); }

HttpResponse performHttp(const RequestBuilder& build, const TransportSettings& settings,
                         const ResponseHandling& handling) {
  Deadline deadline(settings.deadlineMs);
  for (int attemptNumber = 1;; ++attemptNumber) {
    if (settings.cancellation->cancelled()) throw TransportError(TransportFailure::Dispatch, kCancelledText);
    // Built anew for each attempt. The attempt refers to this request's body, so the request must
    // outlive it.
    const HttpRequest request = build();
    Attempt attempt{settings, handling, deadline, request.body, request.method == "HEAD"};
    auto outcome = attemptOnce(request, attempt);

    bool retryable = false;
    if (auto* response = std::get_if<HttpResponse>(&outcome)) {
      response->attempts = attemptNumber;
      retryable = isRetryableStatus(response->status);
    } else {
      retryable = std::get<Failure>(outcome).retryable;
    }
    const milliseconds wait = backoff(attemptNumber);
    // The order matters: the sleep comes last, so it happens only if an attempt is left and would
    // start before the deadline. Quitting during the sleep makes the condition false and ends the
    // loop.
    const bool again = retryable && attemptNumber < settings.maxAttempts &&
                       SteadyClock::now() + wait < deadline.at() && settings.cancellation->sleepFor(wait);
    if (again) continue;
    // An answer in hand is returned even when its status is an error or quitting cut the wait
    // short; exceptions are for exchanges that brought no answer.
    if (auto* response = std::get_if<HttpResponse>(&outcome)) return std::move(*response);
    if (settings.cancellation->cancelled()) throw TransportError(TransportFailure::Dispatch, kCancelledText);
    throw std::get<Failure>(outcome).error;
  }
}

}  // namespace zarel
