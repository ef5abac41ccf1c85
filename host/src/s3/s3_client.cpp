/*
 * Turns bucket and object operations into signed S3 REST requests, and their answers into plain
 * structs or an S3Error. Operations go through send, or through fetch for object bodies; both
 * reach exchange, which builds the address, hashes the payload and gives the transport a callback
 * that signs for the attempt at hand. A status comes back from exchange unjudged: send and fetch
 * turn a non-2xx one into an error, fetch after letting an expected 304 pass. XML answers must
 * then have the expected root element before their fields are read. The methods are const and
 * share just the options and the signer.
 */
#include "s3/s3_client.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <pugixml.hpp>

#include "main/utf8.h"
#include "s3/s3_endpoint.h"
#include "vault/base64.h"

namespace zarel {

namespace {

const std::string kEmptyPayloadHash = sha256Hex("");

// A missing child reads as "", the same as an empty one, because pugixml's null nodes can be
// queried without harm. Callers that need "absent" wrap the result in nonEmpty.
std::string childText(const pugi::xml_node& node, const char* name) {
  return node.child(name).text().as_string();
}

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The comparison is exact, so callers pass lower-case names, the form the transport delivers. Of
// repeated headers the first wins.
std::optional<std::string> headerValue(const HeaderList& headers, std::string_view name) {
  for (const auto& [header, value] : headers) {
    if (header == name) return value;
  }
  return std::nullopt;
}

// The authority the request is signed for: default ports are not sent.
std::string signedAuthority(const std::string& scheme, std::string host) {
  // With "https", "host:443" becomes "host" while "host:80" keeps its port. The strict size test
  // below leaves a bare ":443" as it is instead of emptying it.
  const std::string defaultPort = scheme == "https" ? ":443" : ":80";
  if (host.size() > defaultPort.size() && host.ends_with(defaultPort)) {
    host.resize(host.size() - defaultPort.size());
  }
  return host;
}

// Takes the first `open` and the first `close` after it. In "<Code> A </Code>" the inner text
// starts at 6 and ends at 9, so the three characters " A " are trimmed to "A". An element that is
// present but empty gives "", not nullopt, and XML entities stay undecoded.
std::optional<std::string> between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t start = text.find(open);
  if (start == std::string::npos) return std::nullopt;
  const size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return std::nullopt;
  return trim(std::string_view(text).substr(start + open.size(), end - start - open.size()));
}

struct ServiceWords {
  std::optional<std::string> code;
  std::optional<std::string> message;
};

// OSS carries a base64 XML error document in "x-oss-err" (HEAD answers
// have no body).
ServiceWords readOssErrorHeader(const HeaderList& headers) {
  const std::optional<std::string> value = headerValue(headers, "x-oss-err");
  if (!value) return {};
  // This runs inside S3Error's constructor, so an exception escaping from here would replace the
  // service error being reported. An undecodable header counts as carrying no words.
  try {
    const std::string xml = decodeBase64Strict(*value);
    if (!isValidUtf8(xml)) return {};
    return {between(xml, "<Code>", "</Code>"), between(xml, "<Message>", "</Message>")};
  } catch (const std::exception&) {
    return {};
  }
}

// An empty or malformed body, or a root other than Error, leaves both words unset, and S3Error
// then looks in the headers.
ServiceWords readErrorDocument(const std::string& body) {
  pugi::xml_document document;
  if (body.empty() || !document.load_buffer(body.data(), body.size())) return {};
  const pugi::xml_node error = document.child("Error");
  return {nonEmpty(childText(error, "Code")), nonEmpty(childText(error, "Message"))};
}

// Percent escapes, and "+" for a blank, as S3 writes keys for encoding-type=url.
std::string urlDecode(std::string_view text) {
  // Valid only for characters isxdigit has accepted. Digits sort before letters in ASCII, and
  // setting bit 0x20 folds upper case: 'F' becomes 'f', which gives 15.
  const auto hexValue = [](char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] != '%') {
      out.push_back(text[i]);
    } else if (i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. The bound i + 2 < size admits an escape that ends
      // the text but not a cut one such as "%2".
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      // Keeping a broken escape literally would yield a key that may name a different object, so
      // the whole listing fails.
      throw S3Error(S3FailureKind::Response, "badly encoded key in an object listing");
    }
  }
  return out;
}

// The headers are moved out on failure, so the response is spent once this throws; a success
// leaves it untouched. A 304 counts as failure here.
void throwUnlessSuccess(HttpResponse& response) {
  if (response.status >= 200 && response.status < 300) return;
  ServiceWords words = readErrorDocument(response.body);
  throw S3Error(response.status, std::move(response.headers), std::move(words.code), std::move(words.message));
}

// With an empty key, exchange builds the bucket's own address, so a DELETE meant for an object
// would be aimed at the bucket.
void refuseEmptyKey(const std::string& key) {
  if (key.empty()) throw S3Error(S3FailureKind::Construction, "an empty object key names the bucket itself");
}

// The answer's root element, which must be `name`: a well-formed document of
// any other kind is no answer to the request.
pugi::xml_node answerRoot(pugi::xml_document& document, std::string_view body, std::string_view name) {
  // The returned node is a handle into `document`, which the caller must therefore keep alive
  // while reading it.
  if (!document.load_buffer(body.data(), body.size()) || std::string_view(document.document_element().name()) != name) {
    throw S3Error(S3FailureKind::Response, "unexpected answer: no " + std::string(name) + " document");
  }
  return document.document_element();
}

}  // namespace

const char* kindText(S3FailureKind kind) {
  switch (kind) {
    case S3FailureKind::Construction:
      return "failed to construct request";
    case S3FailureKind::Timeout:
      return "request has timed out";
    case S3FailureKind::Dispatch:
      return "dispatch failure";
    case S3FailureKind::Response:
      return "response error";
    case S3FailureKind::Service:
      return "service error";
    case S3FailureKind::TooLarge:
      return "object too large";
  }
  // Reached just for a value outside the enumeration. With no default case above, compilers can
  // warn when a new kind lacks its text.
  return "service error";
}

// what() carries the fixed kind text; the specific reason is available through cause().
S3Error::S3Error(S3FailureKind kind, std::string cause)
    : std::runtime_error(kindText(kind)), kind_(kind), cause_(std::move(cause)) {}

S3Error::S3Error(long status, HeaderList headers, std::optional<std::string> code,
                 std::optional<std::string> message)
    : std::runtime_error(kindText(S3FailureKind::Service)),
      kind_(S3FailureKind::Service),
      status_(status),
      headers_(std::move(headers)),
      code_(std::move(code)),
      message_(std::move(message)) {
  // Reads the member, since the parameter has already been moved from. Words from the error
  // document take precedence, and the header fills in those that are missing.
  const ServiceWords oss = readOssErrorHeader(headers_);
  if (!code_) code_ = oss.code;
  if (!message_) message_ = oss.message;
}

// Without a service code the text is, for example, "service error (HTTP 404)". The service's
// message is left out and must be read separately.
std::string S3Error::summary() const {
  std::string text = kindText(kind_);
  if (kind_ != S3FailureKind::Service) return text;
  text += " (HTTP " + std::to_string(status_);
  if (code_) text += " " + *code_;
  return text + ")";
}

// The signer is built from options_, not from the moved parameter, which relies on options_ being
// declared before signer_.
S3Client::S3Client(S3ClientOptions options)
    : options_(std::move(options)), signer_(options_.credentials, options_.region, options_.clock) {}

// Returns the answer whatever its status. Transport failures become S3Error, while an exception
// from a sink passes through unchanged.
HttpResponse S3Client::exchange(const std::string& method, const std::string& bucket, const std::string& key,
                                const HeaderList& query, const HeaderList& headers, const RequestBody& body,
                                const ResponseHandling& handling) const {
  const size_t separator = options_.endpoint.find("://");
  if (separator == std::string::npos) {
    throw S3Error(S3FailureKind::Construction, "endpoint without scheme");
  }
  // The bucket becomes part of the host or the path: only a name S3 allows
  // is put there, and the address must still name one plain host.
  if (!bucket.empty() && !isValidBucketName(bucket)) {
    throw S3Error(S3FailureKind::Construction, "invalid bucket name");
  }
  const std::string scheme = options_.endpoint.substr(0, separator);
  std::string host = options_.endpoint.substr(separator + 3);
  std::string path = "/";
  // For bucket "photos" and key "a", virtual hosting gives host "photos.<endpoint>" and path "/a";
  // path style keeps the host and gives "/photos/a". Without a bucket the path stays "/", which is
  // what listBuckets needs.
  if (!bucket.empty() && options_.virtualHosted) {
    host = bucket + "." + host;
    path += uriEncode(key, true);
  } else if (!bucket.empty()) {
    path += uriEncode(bucket, false);
    if (!key.empty()) path += "/" + uriEncode(key, true);
  }
  // Done after the bucket is prefixed, so the check below sees the final host, and the URL and the
  // signed host header share the same string.
  host = signedAuthority(scheme, host);
  if (!isPlainAuthority(host)) throw S3Error(S3FailureKind::Construction, "the endpoint names no plain host");

  std::string url = scheme + "://" + host + path;
  for (size_t i = 0; i < query.size(); ++i) {
    // A parameter without a value still gets its "=", as in "?location=". The signer receives the
    // unencoded pairs, but the path already encoded.
    url += (i == 0 ? "?" : "&") + uriEncode(query[i].first, false) + "=" + uriEncode(query[i].second, false);
  }
  // Hashed once; each attempt signs afresh with the time it is sent at.
  const std::string payloadHash = body.size() == 0 ? kEmptyPayloadHash : body.sha256();
  // Captures by reference, so the locals above must outlive performHttp. The headers are copied
  // anew on each call; otherwise a retry would carry the host and authorization of the attempt
  // before.
  const auto build = [&]() {
    SigningRequest signing{method, path, query, headers, payloadHash};
    // The host must be added before signing to be covered by the signature; the authorization
    // header is the result and can only follow.
    signing.headers.emplace_back("host", host);
    const std::string authorization = signer_.sign(signing);
    signing.headers.emplace_back("authorization", authorization);
    return HttpRequest{method, url, std::move(signing.headers), body};
  };
  try {
    return performHttp(build, options_.transport, handling);
  } catch (const TransportError& e) {
    // Indexed by TransportFailure's numeric value, so the order must match that enumeration. A
    // direct cast would not do: TooLarge is 4 there, but 4 is Service in S3FailureKind.
    static const S3FailureKind kinds[] = {S3FailureKind::Construction, S3FailureKind::Timeout,
                                          S3FailureKind::Dispatch, S3FailureKind::Response,
                                          S3FailureKind::TooLarge};
    throw S3Error(kinds[static_cast<int>(e.kind())], e.what());
  }
}

HttpResponse S3Client::send(const std::string& method, const std::string& bucket, const std::string& key,
                            const HeaderList& query, const HeaderList& headers, const RequestBody& body) const {
  // Uses the default ResponseHandling: the body stays in memory, up to 16 MiB.
  HttpResponse response = exchange(method, bucket, key, query, headers, body);
  throwUnlessSuccess(response);
  return response;
}

void S3Client::headBucket(const std::string& bucket) const { send("HEAD", bucket, "", {}, {}); }

std::vector<BucketInfo> S3Client::listBuckets() const {
  const HttpResponse response = send("GET", "", "", {}, {});
  pugi::xml_document document;
  const pugi::xml_node root = answerRoot(document, response.body, "ListAllMyBucketsResult");
  std::vector<BucketInfo> buckets;
  // An answer without a Buckets element yields an empty list, not an error.
  for (const pugi::xml_node bucket : root.child("Buckets").children("Bucket")) {
    buckets.push_back({childText(bucket, "Name"), nonEmpty(childText(bucket, "BucketRegion"))});
  }
  return buckets;
}

std::optional<std::string> S3Client::bucketLocation(const std::string& bucket) const {
  const HttpResponse response = send("GET", bucket, "", {{"location", ""}}, {});
  pugi::xml_document document;
  // The root element itself holds the region. An empty one gives nullopt, leaving its meaning to
  // the caller.
  return nonEmpty(trim(answerRoot(document, response.body, "LocationConstraint").text().as_string()));
}

ObjectPage S3Client::listObjectsPage(const std::string& bucket, const std::string& prefix,
                                     const std::optional<std::string>& continuationToken,
                                     const std::optional<std::string>& delimiter) const {
  // Keys may hold characters XML cannot carry; asked for encoded, they arrive intact.
  HeaderList query = {{"list-type", "2"}, {"prefix", prefix}, {"encoding-type", "url"}};
  // To walk a whole listing, pass the previous page's nextToken here until a page comes back
  // without one.
  if (continuationToken) query.emplace_back("continuation-token", *continuationToken);
  if (delimiter) query.emplace_back("delimiter", *delimiter);
  return parseObjectListing(send("GET", bucket, "", query, {}).body);
}

ObjectHead S3Client::headObject(const std::string& bucket, const std::string& key) const {
  refuseEmptyKey(key);
  const HttpResponse response = send("HEAD", bucket, key, {}, {});
  const std::optional<std::string> length = headerValue(response.headers, "content-length");
  // A missing content-length is reported as size 0.
  return {length ? std::atoll(length->c_str()) : 0, headerValue(response.headers, "etag")};
}

FetchedObject S3Client::fetch(const std::string& bucket, const std::string& key,
                             const std::optional<std::string>& ifNoneMatch, BodySink* sink) const {
  refuseEmptyKey(key);
  HeaderList headers;
  if (ifNoneMatch) headers.emplace_back("if-none-match", *ifNoneMatch);
  // Calls exchange rather than send, which would throw on a 304. An error document stays in memory
  // even with a sink, so throwUnlessSuccess can still read it.
  HttpResponse response = exchange("GET", bucket, key, {}, headers, {}, {options_.maxObjectBytes, sink});
  std::optional<std::string> etag = headerValue(response.headers, "etag");
  // A 304 is accepted just when a condition was sent. If the answer names no ETag, the one asked
  // about still holds and is returned.
  if (ifNoneMatch && response.status == 304) return {"", etag ? etag : ifNoneMatch, true};
  throwUnlessSuccess(response);
  return {std::move(response.body), std::move(etag), false};
}

FetchedObject S3Client::getObject(const std::string& bucket, const std::string& key,
                                  const std::optional<std::string>& ifNoneMatch) const {
  return fetch(bucket, key, ifNoneMatch, nullptr);
}

FetchedObject S3Client::getObjectInto(const std::string& bucket, const std::string& key,
                                      const std::optional<std::string>& ifNoneMatch, BodySink& sink) const {
  return fetch(bucket, key, ifNoneMatch, &sink);
}

std::optional<std::string> S3Client::putObject(const std::string& bucket, const std::string& key,
                                               const RequestBody& body, const std::string& contentType,
                                               const PutConditions& conditions) const {
  refuseEmptyKey(key);
  // Checked before exchange hashes the body, so an oversized file is not read at all. A body of
  // exactly the limit passes.
  if (body.size() > options_.maxObjectBytes) {
    throw S3Error(S3FailureKind::TooLarge, tooLargeText(options_.maxObjectBytes));
  }
  // A blank content type would be signed, then dropped on the way.
  HeaderList headers = {{"content-type", trim(contentType).empty() ? "application/octet-stream" : contentType}};
  if (conditions.ifMatch) headers.emplace_back("if-match", *conditions.ifMatch);
  if (conditions.ifNoneMatch) headers.emplace_back("if-none-match", *conditions.ifNoneMatch);
  return headerValue(send("PUT", bucket, key, {}, headers, body).headers, "etag");
}

void S3Client::deleteObject(const std::string& bucket, const std::string& key) const {
  refuseEmptyKey(key);
  send("DELETE", bucket, key, {}, {});
}

ObjectPage parseObjectListing(std::string_view xml) {
  pugi::xml_document document;
  const pugi::xml_node result = answerRoot(document, xml, "ListBucketResult");
  // The answer decides, not the request: a service that ignores encoding-type sends raw keys,
  // where decoding would turn "a+b" into "a b".
  const bool encoded = asciiLower(childText(result, "EncodingType")) == "url";
  ObjectPage page;
  for (const pugi::xml_node object : result.children("Contents")) {
    ObjectInfo info;
    // A missing Key leaves the optional unset, whereas an empty element gives an empty string.
    if (const pugi::xml_node key = object.child("Key")) {
      const std::string text = key.text().as_string();
      info.key = encoded ? urlDecode(text) : text;
    }
    if (const pugi::xml_node size = object.child("Size")) info.size = size.text().as_llong();
    info.lastModified = rfc3339Utc(childText(object, "LastModified"));
    page.objects.push_back(std::move(info));
  }
  for (const pugi::xml_node common : result.children("CommonPrefixes")) {
    const std::string text = childText(common, "Prefix");
    if (!text.empty()) page.commonPrefixes.push_back(encoded ? urlDecode(text) : text);
  }
  if (result.child("IsTruncated").text().as_bool()) {
    page.nextToken = nonEmpty(childText(result, "NextContinuationToken"));
    // Callers take an unset token as the end of the listing, so returning this page would silently
    // hide the remaining objects.
    if (!page.nextToken) throw S3Error(S3FailureKind::Response, "truncated listing without a continuation token");
  }
  return page;
}

std::optional<std::string> rfc3339Utc(const std::string& timestamp) {
  std::tm parts{};
  int consumed = 0;
  // %n stores how many characters were read without adding to the result, hence 6. For
  // "2024-03-07T10:00:00" it stores 19, where the fraction or zone begins.
  if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  size_t at = static_cast<size_t>(consumed);
  long nanos = 0;
  if (at < timestamp.size() && timestamp[at] == '.') {
    // The first digit is worth 100,000,000 ns and later ones a tenth of the one before: ".25" adds
    // 200,000,000 and 50,000,000. After nine digits the scale is 0, so further digits are dropped.
    long scale = 100'000'000;
    for (++at; at < timestamp.size() && std::isdigit(static_cast<unsigned char>(timestamp[at])); ++at) {
      nanos += (timestamp[at] - '0') * scale;
      scale /= 10;
    }
  }
  // timegm reads the fields as UTC, independent of the process's time zone; the written offset is
  // applied below.
  std::time_t seconds = timegm(&parts);
  const std::string zone = timestamp.substr(at);
  if (zone != "Z" && zone != "z") {
    int hours = 0;
    int minutes = 0;
    // The zone must have the form "+02:00", six characters. A timestamp without a zone is refused,
    // since its instant would be unknown.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
        std::sscanf(zone.c_str() + 1, "%2d:%2d", &hours, &minutes) != 2) {
      return std::nullopt;
    }
    const long offset = hours * 3600L + minutes * 60L;
    // Local time ahead of UTC is moved back: 10:00 at "+02:00" subtracts 7200 seconds and gives
    // 08:00.
    seconds -= zone[0] == '+' ? offset : -offset;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char whole[32];
  std::strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string out = whole;
  if (nanos != 0) {
    char fraction[32];
    // Picks the shortest of 3, 6 or 9 digits that loses nothing: 250,000,000 gives ".250",
    // 123,456,000 gives ".123456", and 1,500 needs ".000001500".
    if (nanos % 1'000'000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%03ld", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%06ld", nanos / 1'000);
    } else {
      std::snprintf(fraction, sizeof fraction, ".%09ld", nanos);
    }
    out += fraction;
  }
  return out + "Z";
}

}  // namespace zarel
