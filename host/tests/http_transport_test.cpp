// The transport against a misbehaving HTTP server on loopback: what a
// service announces or trickles cannot stretch a request or its memory.
#include "s3/http_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace zarel {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1024 * 1024;

// Answers each request with `respond`, one connection at a time. Responders
// write raw HTTP and should end once `stopping` is set.
class ScriptedServer {
 public:
  using Responder = std::function<void(int socket, int request, const std::atomic<bool>& stopping)>;

  explicit ScriptedServer(Responder respond) : respond_(std::move(respond)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/bucket/key"; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0) continue;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
      }
      respond_(connection, ++requests_, stopping_);
      ::close(connection);
    }
  }

  Responder respond_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

bool sendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

std::string okHead(const std::string& lengthHeader) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + lengthHeader + "\r\n";
}

// Keeps what the last attempt gave.
class StringSink final : public BodySink {
 public:
  void restart() override { bytes.clear(); }
  void write(std::string_view more) override { bytes.append(more); }
  std::string bytes;
};

struct Outcome {
  std::optional<TransportFailure> failure;
  HttpResponse response;
};

// A GET against `server`, on its own thread; the wait for it is bounded so
// that a request that hangs fails the test instead of holding it.
Outcome get(const ScriptedServer& server, TransportSettings settings, ResponseHandling handling = {}) {
  auto outcome = std::async(std::launch::async, [url = server.url(), settings, handling] {
    try {
      return Outcome{std::nullopt, performHttp([&] { return HttpRequest{"GET", url, {}, {}}; }, settings, handling)};
    } catch (const TransportError& e) {
      return Outcome{e.kind(), {}};
    }
  });
  if (outcome.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "the request did not end";
    std::abort();
  }
  return outcome.get();
}

// 400 MiB announced, 2 KiB every quarter second: fast enough for the stall
// limit, and at a second of deadline per 64 KiB announced it would have had
// nearly two hours.
TEST(PerformHttp, ATrickleUnderAHugeAnnouncedLengthEndsAtTheDeadline) {
  ScriptedServer server([](int socket, int, const std::atomic<bool>& stopping) {
    if (!sendAll(socket, okHead("Content-Length: " + std::to_string(400 * kMiB) + "\r\n"))) return;
    while (!stopping && sendAll(socket, std::string(2048, 'x'))) std::this_thread::sleep_for(250ms);
  });
  TransportSettings settings;
  settings.deadlineMs = 1500;
  settings.stallTimeoutSeconds = 1;
  StringSink sink;
  const Outcome outcome = get(server, settings, {512 * kMiB, &sink});
  EXPECT_EQ(outcome.failure, TransportFailure::Timeout);
  EXPECT_EQ(server.requests(), 1);
}

// Bodies larger than the caller takes end at once, announced or not, and
// are not asked for again.
TEST(PerformHttp, ABodyOverTheLimitEndsTheRequestWithoutARetry) {
  const std::pair<const char*, ScriptedServer::Responder> servers[] = {
      {"announced", [](int socket, int, const std::atomic<bool>&) {
         sendAll(socket, okHead("Content-Length: " + std::to_string(2 * kMiB + 1) + "\r\n"));
       }},
      {"chunked without end", [](int socket, int, const std::atomic<bool>& stopping) {
         if (!sendAll(socket, okHead("Transfer-Encoding: chunked\r\n"))) return;
         const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
         while (!stopping && sendAll(socket, chunk)) {
         }
       }},
  };
  for (const auto& [name, respond] : servers) {
    for (const bool toSink : {false, true}) {
      ScriptedServer server(respond);
      StringSink sink;
      const Outcome outcome = get(server, {}, {2 * kMiB, toSink ? &sink : nullptr});
      EXPECT_EQ(outcome.failure, TransportFailure::TooLarge) << name;
      EXPECT_EQ(server.requests(), 1) << name;
      EXPECT_LE(sink.bytes.size(), 2 * kMiB) << name;
    }
  }
}

// An error document is kept whatever the limit, and only its beginning.
TEST(PerformHttp, ErrorAnswersKeepTheirDocumentInMemoryNotInTheSink) {
  const std::string document = "<Error><Code>NoSuchKey</Code></Error>";
  ScriptedServer server([&](int socket, int, const std::atomic<bool>&) {
    const std::string padding(200 * 1024, ' ');
    sendAll(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(document.size() + padding.size()) +
                        "\r\n\r\n" + document + padding);
  });
  StringSink sink;
  const Outcome outcome = get(server, {}, {16, &sink});
  ASSERT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.response.status, 404);
  EXPECT_EQ(outcome.response.body.substr(0, document.size()), document);
  EXPECT_EQ(outcome.response.body.size(), 64u * 1024);
  EXPECT_EQ(sink.bytes, "");
}

// A body cut short is fetched again; the sink starts over, so it ends with
// the whole body once, not a piece of the first attempt in front.
TEST(PerformHttp, ARetryStartsTheSinkOver) {
  std::string body(300'000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  ScriptedServer server([&](int socket, int request, const std::atomic<bool>&) {
    const std::string head = okHead("Content-Length: " + std::to_string(body.size()) + "\r\n");
    sendAll(socket, head + (request == 1 ? body.substr(0, 100'000) : body));
  });
  StringSink sink;
  const Outcome outcome = get(server, {}, {kMiB, &sink});
  ASSERT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.response.status, 200);
  EXPECT_EQ(outcome.response.attempts, 2);
  EXPECT_TRUE(outcome.response.body.empty());
  EXPECT_EQ(sink.bytes, body);
}

}  // namespace
}  // namespace zarel
