/*
 * Runs an HTTP exchange over libcurl and repeats it while the failure looks temporary and time
 * allows. performHttp owns the loop: it builds a request, has attemptOnce run it on the calling
 * thread's handle, and decides from the response or Failure whether to wait and go again. During a
 * transfer libcurl calls back into the collect, send, seek and progress functions, which all work
 * on the one Attempt given as their user pointer. The Deadline lives outside the attempts, so
 * elapsed time and known sizes carry over from one to the next. Cancellation is checked before an
 * attempt, during the transfer and in the back-off wait.
 */
#include "s3/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <variant>

#include "s3/s3_endpoint.h"

namespace zarel {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A transfer slower than this for stallTimeoutSeconds ends with CURLE_OPERATION_TIMEDOUT, which
// classify marks as retryable.
constexpr long kLowSpeedBytesPerSecond = 1024;
constexpr curl_off_t kAllowanceBytesPerSecond = 64 * 1024;
constexpr milliseconds kBackoffBase{200};
constexpr milliseconds kBackoffCap{3000};
// A body announced as larger than this is still read, just not reserved up front.
constexpr size_t kLargestReservation = 256 * 1024 * 1024;
// Used wherever cancellation is noticed, so callers see the same text whether it struck before,
// during or between attempts.
constexpr const char* kCancelledText = "transfer cancelled: the application is quitting";

// Global initialisation has to finish before the first handle is made. call_once also holds back
// other threads that arrive while it is still running.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Resolved names and TLS sessions, shared by every thread's handle.
// Connections are not: libcurl cannot share them between threads safely.
class SharedCaches {
 public:
  SharedCaches() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    // The callbacks get this address back as `self`, so the object must never move once it is
    // constructed.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  CURLSH* get() const { return share_; }

 private:
  // libcurl names the kind of data it is about to touch, and each kind has its own mutex, so a
  // name lookup does not wait for a TLS session. The access mode is ignored: readers exclude each
  // other too.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedCaches*>(self)->mutexes_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedCaches*>(self)->mutexes_[data].unlock();
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  CURLSH* share_;
};

// attemptOnce calls this after threadHandle, so libcurl is already initialised when the share is
// created. The static local makes the first use by several threads at once create only one object.
CURLSH* sharedCaches() {
  // Never freed: thread handles may use it until their threads end.
  static SharedCaches* const caches = new SharedCaches();
  return caches->get();
}

// One handle per thread, kept between requests with its live connections.
class ThreadHandle {
 public:
  // curl_easy_init may return null; attemptOnce turns that into a Construction failure.
  ThreadHandle() : handle_(curl_easy_init()) {}
  ~ThreadHandle() {
    if (handle_) curl_easy_cleanup(handle_);
  }
  // A copy would clean up the same handle a second time.
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

CURL* threadHandle() {
  initialiseCurlOnce();
  // Constructed on a thread's first call, after the global initialisation above, and destroyed
  // when that thread ends.
  thread_local ThreadHandle handle;
  return handle.get();
}

// The request's end: a base time plus an allowance for every byte known to
// travel (the body sent, or the length a response announces).
class Deadline {
 public:
  explicit Deadline(long baseMs) : base_(SteadyClock::now() + milliseconds(baseMs)) {}
  // Keeps the largest size instead of adding up, so a retried body is counted once and the
  // deadline never moves earlier. The zero libcurl reports while a size is unknown changes
  // nothing.
  void learnSize(curl_off_t bytes) { knownBytes_ = std::max(knownBytes_, bytes); }
  // For a body of 1 MiB, 1048576 * 1000 / 65536 gives 16000 ms, so a base of 120 s becomes 136 s.
  SteadyClock::time_point at() const {
    return base_ + milliseconds(knownBytes_ * 1000 / kAllowanceBytesPerSecond);
  }

 private:
  SteadyClock::time_point base_;
  curl_off_t knownBytes_ = 0;
};

// State of a single attempt, reached by every callback through its user pointer. A retry gets a
// new one, so no partial body or header set carries over.
struct Attempt {
  const TransportSettings& settings;
  Deadline& deadline;
  std::string_view body;
  size_t sent = 0;
  HttpResponse response;
  // Set when quitting ended the attempt; otherwise an abort is the deadline's.
  bool cancelled = false;
};

// libcurl treats any result other than the number of bytes offered as a write error and ends the
// transfer.
size_t collectBody(char* data, size_t size, size_t count, void* target) {
  static_cast<Attempt*>(target)->response.body.append(data, size * count);
  return size * count;
}

// Called once per header line, status line and closing blank line included; the blank one has no
// colon and is passed over. The data is not null-terminated, hence the view with an explicit
// length.
size_t collectHeader(char* data, size_t size, size_t count, void* target) {
  auto& response = static_cast<Attempt*>(target)->response;
  std::string_view line(data, size * count);
  // A new status line (after an interim answer) starts a fresh header set.
  if (line.substr(0, 5) == "HTTP/") {
    response.headers.clear();
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Lower-casing here lets later lookups compare names exactly.
    std::string name = asciiLower(trim(line.substr(0, colon)));
    std::string value = trim(line.substr(colon + 1));
    if (name == "content-length") {
      const size_t announced = std::strtoull(value.c_str(), nullptr, 10);
      response.body.reserve(std::min(announced, kLargestReservation));
    }
    response.headers.emplace_back(std::move(name), std::move(value));
  }
  return size * count;
}

// With a 20000-byte body and a 16384-byte buffer the calls return 16384, then 3616, then 0, and 0
// tells libcurl that the body has ended.
size_t sendBody(char* buffer, size_t size, size_t count, void* source) {
  auto& attempt = *static_cast<Attempt*>(source);
  const size_t chunk = std::min(size * count, attempt.body.size() - attempt.sent);
  std::copy_n(attempt.body.data() + attempt.sent, chunk, buffer);
  attempt.sent += chunk;
  return chunk;
}

// libcurl rewinds the body when it sends the request again on a fresh
// connection (a kept connection the server had closed).
int seekBody(void* source, curl_off_t offset, int origin) {
  auto& attempt = *static_cast<Attempt*>(source);
  // An offset equal to the body's size is accepted: the next sendBody call then returns 0.
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > attempt.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  attempt.sent = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// libcurl calls this regularly, also while no data moves. A non-zero result ends the transfer with
// CURLE_ABORTED_BY_CALLBACK, and the `cancelled` flag lets classify tell quitting from a passed
// deadline.
int watchProgress(void* target, curl_off_t downloadTotal, curl_off_t, curl_off_t uploadTotal, curl_off_t) {
  auto& attempt = *static_cast<Attempt*>(target);
  if (attempt.settings.cancellation->cancelled()) {
    attempt.cancelled = true;
    return 1;
  }
  // Learned before the check below, so a newly announced length extends the deadline in the same
  // call.
  attempt.deadline.learnSize(std::max(downloadTotal, uploadTotal));
  return SteadyClock::now() >= attempt.deadline.at() ? 1 : 0;
}

struct Failure {
  TransportError error;
  bool retryable;
};

Failure classify(CURLcode code, const Attempt& attempt, const char* errorText) {
  // errorText stays empty when libcurl wrote no detail; the general description then stands in for
  // it.
  const std::string text =
      std::string(curl_easy_strerror(code)) + " (" + (errorText[0] ? errorText : curl_easy_strerror(code)) + ")";
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      if (attempt.cancelled) return {TransportError(TransportFailure::Dispatch, kCancelledText), false};
      // Not retryable, because the deadline covers the whole exchange and leaves no time for
      // another attempt.
      return {TransportError(TransportFailure::Timeout, "the request's deadline passed"), false};
    // Comes from the connect timeout or the low-speed limit, so the deadline may still leave room
    // to try again.
    case CURLE_OPERATION_TIMEDOUT:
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

bool holdsLineBreak(std::string_view text) {
  // CR or LF would end the header line early, and NUL would cut the text where c_str() passes it
  // on.
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// One attempt on this thread's handle: the answer, or why none came.
std::variant<HttpResponse, Failure> attemptOnce(const HttpRequest& request, Attempt& attempt) {
  CURL* h = threadHandle();
  if (!h) return Failure{TransportError(TransportFailure::Construction, "could not create an HTTP handle"), false};
  curl_slist* rawHeaders = nullptr;
  for (const auto& [name, value] : request.headers) {
    if (holdsLineBreak(name) || holdsLineBreak(value)) {
      // The list has no owning pointer until the loop is done, so this early return must free it
      // by hand.
      curl_slist_free_all(rawHeaders);
      return Failure{TransportError(TransportFailure::Construction, "a header holds a line break"), false};
    }
    rawHeaders = curl_slist_append(rawHeaders, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip before bodies.
  rawHeaders = curl_slist_append(rawHeaders, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(rawHeaders, curl_slist_free_all);

  // libcurl writes here during the transfer and classify reads it afterwards, so it has to outlive
  // curl_easy_perform.
  char errorText[CURL_ERROR_SIZE] = {};
  const TransportSettings& settings = attempt.settings;
  // Options start over; live connections, names and sessions stay.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_SHARE, sharedCaches());
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as an ordinary answer, since the signature was made for this host and
  // path.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without this libcurl would fold "/../" and "/./" out of the path, and a key holding them would
  // no longer match its signature.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &attempt);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &attempt);
  // Progress calls are off by default; without this line watchProgress would not run, and neither
  // cancellation nor the deadline could end a transfer.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &attempt);
  if (request.method == "HEAD") {
    // Also stops libcurl from waiting for the body that a HEAD answer's content-length announces.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "PUT") {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, sendBody);
    curl_easy_setopt(h, CURLOPT_READDATA, &attempt);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekBody);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &attempt);
    // A size known beforehand is sent as content-length instead of chunked encoding.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    // Replaces only the method name. GET is the default after the reset, and request.body is sent
    // for PUT alone.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  // An error status such as 404 still counts as CURLE_OK here; only exchanges without a complete
  // answer reach classify.
  if (code != CURLE_OK) return classify(code, attempt, errorText);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &attempt.response.status);
  return std::move(attempt.response);
}

// `retry` starts at 1. The ceiling doubles from 200 ms to 400, 800 and 1600, then stays at 3000,
// and the wait is drawn from its upper half: 100 to 200 ms first, 1500 to 3000 ms from the fifth
// on. Limiting the shift to 8 keeps it from overflowing.
milliseconds backoff(int retry) {
  thread_local std::minstd_rand random(std::random_device{}());
  const milliseconds ceiling = std::min(kBackoffCap, kBackoffBase * (1 << std::min(retry - 1, 8)));
  std::uniform_int_distribution<long> jittered(ceiling.count() / 2, ceiling.count());
  return milliseconds(jittered(random));
}

}  // namespace

void TransferCancellation::cancel() {
  {
    // The flag is atomic for cancelled(), yet it is set under the mutex so that a sleeper between
    // its check and its wait cannot miss the notification.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
}

bool TransferCancellation::sleepFor(milliseconds duration) const {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, true once cancelled, hence the negation. If
  // cancellation came earlier it returns without waiting.
  return !wake_.wait_for(lock, duration, [this] { return cancelled_.load(); });
}

// 501 says the service does not support the request, which repeating it will not change.
bool isRetryableStatus(long status) { return status == 429 || (status >= 500 && status != 501); }

HttpResponse performHttp(const RequestBuilder& build, const TransportSettings& settings) {
  Deadline deadline(settings.deadlineMs);
  for (int attemptNumber = 1;; ++attemptNumber) {
    if (settings.cancellation->cancelled()) throw TransportError(TransportFailure::Dispatch, kCancelledText);
    // Lives until the end of this round because the attempt holds a view of its body.
    const HttpRequest request = build();
    // Counted before sending, so the upload's allowance applies from the start.
    deadline.learnSize(static_cast<curl_off_t>(request.body.size()));
    Attempt attempt{settings, deadline, request.body, 0, {}, false};
    auto outcome = attemptOnce(request, attempt);

    bool retryable = false;
    if (auto* response = std::get_if<HttpResponse>(&outcome)) {
      response->attempts = attemptNumber;
      retryable = isRetryableStatus(response->status);
    } else {
      retryable = std::get<Failure>(outcome).retryable;
    }
    const milliseconds wait = backoff(attemptNumber);
    // The order matters: sleepFor comes last because it really waits, and a wait that would end
    // past the deadline is not begun.
    const bool again = retryable && attemptNumber < settings.maxAttempts &&
                       SteadyClock::now() + wait < deadline.at() && settings.cancellation->sleepFor(wait);
    if (again) continue;
    // An answer is returned even with a retryable status such as 503, and even if cancellation cut
    // the wait short.
    if (auto* response = std::get_if<HttpResponse>(&outcome)) return std::move(*response);
    // Cancellation during the wait takes precedence over the failure that led to it.
    if (settings.cancellation->cancelled()) throw TransportError(TransportFailure::Dispatch, kCancelledText);
    throw std::get<Failure>(outcome).error;
  }
}

}  // namespace zarel
