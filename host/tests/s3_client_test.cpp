/*
 * Checks the S3 client from two sides. The first tests feed text to the readers of timestamps,
 * error documents and object listings. The later ones use a loopback listener that never answers,
 * to see how a transfer ends when it is cancelled or its deadline passes, and that a bad address
 * or header is refused while the request is being built. Transfers expected to wait run on their
 * own thread, so the test can cancel them or limit its own wait.
 */
#include "s3/s3_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "vault/base64.h"

namespace zarel {
namespace {

TEST(Rfc3339Utc, NormalisesServiceTimestamps) {
  // A zero fraction is dropped; the others come out with three or six digits, so .120 stays and
  // .1234 becomes .123400. An offset is folded into UTC: 01:30 at +02:00 is 23:30 on the day
  // before. A time with neither Z nor an offset names no definite moment and gives no value.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2024-03-07T10:00:00.000Z", "2024-03-07T10:00:00Z"},
      {"2024-03-07T10:00:00.120Z", "2024-03-07T10:00:00.120Z"},
      {"2024-03-07T10:00:00.1234Z", "2024-03-07T10:00:00.123400Z"},
      {"2024-03-07T10:00:00Z", "2024-03-07T10:00:00Z"},
      {"2024-03-07T01:30:00+02:00", "2024-03-06T23:30:00Z"},
      {"yesterday", std::nullopt},
      {"2024-03-07T10:00:00", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(rfc3339Utc(input), expected) << input;
}

TEST(S3Error, CodeFromTheDocumentOrTheOssHeaderAndSummary) {
  const S3Error fromDocument(503, {}, "SlowDown", "Reduce your request rate.");
  EXPECT_EQ(fromDocument.summary(), "service error (HTTP 503 SlowDown)");

  // HEAD answers carry no body; OSS puts the document into a header.
  const S3Error fromHeader(
      403, {{"x-oss-err", encodeBase64("<Error><Code>InvalidAccessKeyId</Code><Message> gone </Message></Error>")}},
      std::nullopt, std::nullopt);
  // No code or message was passed in, so both come from the Base64 document in the header, with
  // the spaces around the message trimmed.
  EXPECT_EQ(fromHeader.code(), "InvalidAccessKeyId");
  EXPECT_EQ(fromHeader.message(), "gone");

  // A header that cannot be decoded must not hide the service's answer: the code stays unset and
  // the summary falls back to the status alone.
  const S3Error unreadableHeader(400, {{"x-oss-err", "not*base64"}}, std::nullopt, std::nullopt);
  EXPECT_EQ(unreadableHeader.code(), std::nullopt);
  EXPECT_EQ(unreadableHeader.summary(), "service error (HTTP 400)");
  // A failure without an HTTP status is summed up from its kind, not from the text passed with it.
  EXPECT_EQ(S3Error(S3FailureKind::Timeout, "Timeout was reached").summary(), "request has timed out");
}

std::string listing(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">" +
         inner + "</ListBucketResult>";
}

TEST(ObjectListing, DecodesKeysOnlyWhenTheAnswerSaysItEncodedThem) {
  const std::string entries =
      "<Contents><Key>a+b%2Bc%01/%E6%96%87.enc</Key><Size>3</Size>"
      "<LastModified>2024-03-07T10:00:00.000Z</LastModified></Contents>";
  const ObjectPage encoded = parseObjectListing(listing("<EncodingType>url</EncodingType>" + entries));
  ASSERT_EQ(encoded.objects.size(), 1u);
  // Decoded as a form value: + is a space, %2B a plus sign, %01 a control byte that XML 1.0 cannot
  // carry as it is, and %E6%96%87 the three UTF-8 bytes of one character.
  EXPECT_EQ(encoded.objects[0].key, "a b+c\x01/\xE6\x96\x87.enc");
  EXPECT_EQ(encoded.objects[0].size, 3);
  EXPECT_EQ(encoded.objects[0].lastModified, "2024-03-07T10:00:00Z");

  // A service that ignored the request sends keys as they are.
  EXPECT_EQ(parseObjectListing(listing(entries)).objects[0].key, "a+b%2Bc%01/%E6%96%87.enc");
}

TEST(ObjectListing, ReadsCommonPrefixesDecodedLikeKeys) {
  const std::string inner =
      "<EncodingType>url</EncodingType><Delimiter>/</Delimiter>"
      "<Contents><Key>vaults/top.json</Key><Size>1</Size></Contents>"
      "<CommonPrefixes><Prefix>vaults/a%20b/</Prefix></CommonPrefixes>"
      "<CommonPrefixes><Prefix>vaults/c/</Prefix></CommonPrefixes>"
      "<CommonPrefixes><Prefix></Prefix></CommonPrefixes>";
  const ObjectPage page = parseObjectListing(listing(inner));
  ASSERT_EQ(page.objects.size(), 1u);
  // The empty prefix is left out, and the key beside the prefixes stays in objects.
  EXPECT_EQ(page.commonPrefixes, (std::vector<std::string>{"vaults/a b/", "vaults/c/"}));
  EXPECT_TRUE(parseObjectListing(listing("<Contents><Key>k</Key></Contents>")).commonPrefixes.empty());
}

TEST(ObjectListing, RefusesAnythingButAListing) {
  // A truncated page without a token must fail, since the rest could not be asked for and a part
  // would pass for the whole. In the last case the % has no two hex digits after it.
  const std::pair<const char*, std::string> refused[] = {
      {"another document", "<?xml version=\"1.0\"?><Other><Contents><Key>k</Key></Contents></Other>"},
      {"not XML", "<html>proxy login</html"},
      {"empty", ""},
      {"truncated without a token", listing("<IsTruncated>true</IsTruncated>")},
      {"bad escape", listing("<EncodingType>url</EncodingType><Contents><Key>100%</Key></Contents>")},
  };
  for (const auto& [name, xml] : refused) {
    try {
      parseObjectListing(xml);
      ADD_FAILURE() << name << " was accepted";
    } catch (const S3Error& e) {
      EXPECT_EQ(e.kind(), S3FailureKind::Response) << name;
    }
  }
  const ObjectPage page = parseObjectListing(
      listing("<IsTruncated>true</IsTruncated><NextContinuationToken>t1</NextContinuationToken>"));
  // A page may hold no objects and still have a successor, so the token, not an empty page, tells
  // whether the listing goes on.
  EXPECT_TRUE(page.objects.empty());
  EXPECT_EQ(page.nextToken, "t1");
}

// A server that takes connections and never answers.
class SilentServer {
 public:
  // There is no accept: after listen the kernel completes the handshake for queued connections, so
  // a client connects and then waits for an answer. The port is left at 0, which lets the system
  // pick a free one, and getsockname reads it back.
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 16);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(socket_); }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return "http://" + authority() + "/bucket/key"; }

 private:
  int socket_;
  int port_ = 0;
};

// What a transfer against `server` ends with, run on its own thread. The
// wait is bounded so that a hanging transfer fails the test instead of
// holding it.
std::future<TransportFailure> transferAgainst(const SilentServer& server, TransportSettings settings) {
  // The URL is built in the capture, on the calling thread, and the settings are copied, so the
  // task keeps no reference to the arguments.
  return std::async(std::launch::async, [url = server.url(), settings] {
    try {
      performHttp([&] { return HttpRequest{"GET", url, {}, {}}; }, settings);
    } catch (const TransportError& e) {
      return e.kind();
    }
    // Reached when the request ends without an error. The callers expect Dispatch or Timeout, so
    // this value fails them.
    return TransportFailure::Construction;
  });
}

TEST(PerformHttp, QuittingEndsATransferThatWaitsOnASilentServer) {
  SilentServer server;
  auto cancellation = std::make_shared<TransferCancellation>();
  TransportSettings settings;
  settings.cancellation = cancellation;
  auto outcome = transferAgainst(server, settings);
  // Gives the transfer time to connect and wait. Cancelled sooner, it might be refused at its
  // start, which is the case checked at the end.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cancellation->cancel();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), TransportFailure::Dispatch);
  // Nothing starts once cancelled.
  EXPECT_EQ(transferAgainst(server, settings).get(), TransportFailure::Dispatch);
}

TEST(PerformHttp, ASilentServerIsLeftAtTheDeadline) {
  SilentServer server;
  TransportSettings settings;
  settings.deadlineMs = 1500;  // far below the stall limit of 30 s
  auto outcome = transferAgainst(server, settings);
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), TransportFailure::Timeout);
}

// The address a request goes to is built from the profile: no bucket or
// endpoint may bring a host of its own into it.
TEST(S3ClientAddress, RefusesBucketsAndEndpointsThatNameAnotherHost) {
  SilentServer server;
  const std::string listener = server.authority();
  struct Case {
    const char* name;
    std::string endpoint;
    std::string bucket;
  };
  const Case cases[] = {
      {"a bucket with a user part and a fragment", "https://oss-cn-hangzhou.aliyuncs.com", "x@" + listener + "#"},
      {"a bucket with a port and a path", "https://oss-cn-hangzhou.aliyuncs.com", listener + "/x"},
      {"a bucket of the wrong shape, path style", "http://" + listener, "Upper_Case"},
      {"an endpoint with a user part", "http://x@" + listener, "notes"},
      {"a region in the default endpoint", "https://s3.x@" + listener + "/.amazonaws.com", "notes"},
  };
  for (const Case& c : cases) {
    S3ClientOptions options;
    options.endpoint = c.endpoint;
    options.region = "us-east-1";
    // Only the aliyuncs cases put the bucket into the host name; the others use path style.
    options.virtualHosted = c.endpoint.find("aliyuncs") != std::string::npos;
    options.transport.deadlineMs = 1000;
    options.clock = [] { return std::chrono::system_clock::now(); };
    try {
      S3Client(options).getObject(c.bucket, "key");
      ADD_FAILURE() << c.name << ": sent";
    } catch (const S3Error& e) {
      // Construction shows that the address itself was refused. A request that had reached the
      // silent listener would run into the deadline and end with another kind.
      EXPECT_EQ(e.kind(), S3FailureKind::Construction) << c.name << ": " << e.cause();
    }
  }
}

TEST(PerformHttp, RefusesHeaderValuesThatWouldStartAnotherHeader) {
  SilentServer server;
  try {
    // The line break inside the value would end the content-type line and send x-evil as a header
    // of its own.
    performHttp([&] { return HttpRequest{"PUT", server.url(), {{"content-type", "text/plain\r\nx-evil: 1"}}, RequestBody::of("x")}; },
                TransportSettings{});
    ADD_FAILURE() << "sent";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportFailure::Construction);
  }
}

}  // namespace
}  // namespace zarel
