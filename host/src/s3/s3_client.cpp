#include "s3/s3_client.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <pugixml.hpp>

#include "s3/s3_endpoint.h"

namespace zarel {

namespace {

const std::string kEmptyPayloadHash = sha256Hex("");

// Connection-management headers say nothing about the answer, and words in
// them ("timeout=5") must not read as a transport failure.
bool isHopByHop(const std::string& name) { return name == "connection" || name == "keep-alive"; }

std::string childText(const pugi::xml_node& node, const char* name) {
  return node.child(name).text().as_string();
}

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The authority the request is signed for: default ports are not sent.
std::string signedAuthority(const std::string& scheme, std::string host) {
  const std::string defaultPort = scheme == "https" ? ":443" : ":80";
  if (host.size() > defaultPort.size() && host.ends_with(defaultPort)) {
    host.resize(host.size() - defaultPort.size());
  }
  return host;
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
  }
  return "service error";
}

S3Error::S3Error(S3FailureKind kind, std::string cause)
    : std::runtime_error(kindText(kind)), kind_(kind), cause_(std::move(cause)) {}

S3Error::S3Error(long status, HeaderList headers, std::optional<std::string> code,
                 std::optional<std::string> message)
    : std::runtime_error(kindText(S3FailureKind::Service)),
      kind_(S3FailureKind::Service),
      status_(status),
      headers_(std::move(headers)),
      code_(std::move(code)),
      message_(std::move(message)) {}

std::string S3Error::debugText() const {
  std::string text = kindText(kind_);
  if (kind_ != S3FailureKind::Service) return text + ": " + cause_;
  const std::string status = std::to_string(status_);
  text += ": status: StatusCode(" + status + "), status code: " + status + ", headers: {";
  bool first = true;
  for (const auto& [name, value] : headers_) {
    if (isHopByHop(name)) continue;
    text += (first ? "" : ", ") + name + ": " + value;
    first = false;
  }
  return text + "}";
}

S3Client::S3Client(S3ClientOptions options)
    : options_(std::move(options)), signer_(options_.credentials, options_.region, options_.clock) {}

HttpResponse S3Client::send(const std::string& method, const std::string& bucket, const std::string& key,
                            const HeaderList& query, HeaderList headers, const std::string& body) const {
  const size_t separator = options_.endpoint.find("://");
  if (separator == std::string::npos) {
    throw S3Error(S3FailureKind::Construction, "endpoint without scheme");
  }
  const std::string scheme = options_.endpoint.substr(0, separator);
  std::string host = options_.endpoint.substr(separator + 3);
  std::string path = "/";
  if (!bucket.empty() && options_.virtualHosted) {
    host = bucket + "." + host;
    path += uriEncode(key, true);
  } else if (!bucket.empty()) {
    path += uriEncode(bucket, false);
    if (!key.empty()) path += "/" + uriEncode(key, true);
  }
  host = signedAuthority(scheme, host);

  std::string url = scheme + "://" + host + path;
  for (size_t i = 0; i < query.size(); ++i) {
    url += (i == 0 ? "?" : "&") + uriEncode(query[i].first, false) + "=" + uriEncode(query[i].second, false);
  }

  headers.emplace_back("host", host);
  SigningRequest signing{method, path, query, std::move(headers),
                         body.empty() ? kEmptyPayloadHash : sha256Hex(body)};
  const std::string authorization = signer_.sign(signing);
  signing.headers.emplace_back("authorization", authorization);

  HttpResponse response;
  try {
    response = performHttp({method, url, std::move(signing.headers), body}, options_.transport);
  } catch (const TransportError& e) {
    static const S3FailureKind kinds[] = {S3FailureKind::Construction, S3FailureKind::Timeout,
                                          S3FailureKind::Dispatch, S3FailureKind::Response};
    throw S3Error(kinds[static_cast<int>(e.kind())], e.what());
  }
  if (response.status >= 200 && response.status < 300) return response;

  std::optional<std::string> code;
  std::optional<std::string> message;
  pugi::xml_document document;
  if (!response.body.empty() && document.load_buffer(response.body.data(), response.body.size())) {
    const pugi::xml_node error = document.child("Error");
    code = nonEmpty(childText(error, "Code"));
    message = nonEmpty(childText(error, "Message"));
  }
  throw S3Error(response.status, std::move(response.headers), std::move(code), std::move(message));
}

void S3Client::headBucket(const std::string& bucket) const { send("HEAD", bucket, "", {}, {}, ""); }

std::vector<BucketInfo> S3Client::listBuckets() const {
  const HttpResponse response = send("GET", "", "", {}, {}, "");
  pugi::xml_document document;
  if (!document.load_buffer(response.body.data(), response.body.size())) {
    throw S3Error(S3FailureKind::Response, "unreadable bucket listing");
  }
  std::vector<BucketInfo> buckets;
  for (const pugi::xml_node bucket :
       document.child("ListAllMyBucketsResult").child("Buckets").children("Bucket")) {
    buckets.push_back({childText(bucket, "Name"), nonEmpty(childText(bucket, "BucketRegion"))});
  }
  return buckets;
}

std::optional<std::string> S3Client::bucketLocation(const std::string& bucket) const {
  const HttpResponse response = send("GET", bucket, "", {{"location", ""}}, {}, "");
  pugi::xml_document document;
  if (!document.load_buffer(response.body.data(), response.body.size())) {
    throw S3Error(S3FailureKind::Response, "unreadable bucket location");
  }
  return nonEmpty(trim(document.child("LocationConstraint").text().as_string()));
}

ObjectPage S3Client::listObjectsPage(const std::string& bucket, const std::string& prefix,
                                     const std::optional<std::string>& continuationToken) const {
  HeaderList query = {{"list-type", "2"}, {"prefix", prefix}};
  if (continuationToken) query.emplace_back("continuation-token", *continuationToken);
  const HttpResponse response = send("GET", bucket, "", query, {}, "");
  pugi::xml_document document;
  if (!document.load_buffer(response.body.data(), response.body.size())) {
    throw S3Error(S3FailureKind::Response, "unreadable object listing");
  }
  const pugi::xml_node result = document.child("ListBucketResult");
  ObjectPage page;
  for (const pugi::xml_node object : result.children("Contents")) {
    ObjectInfo info;
    if (const pugi::xml_node key = object.child("Key")) info.key = key.text().as_string();
    if (const pugi::xml_node size = object.child("Size")) info.size = size.text().as_llong();
    info.lastModified = rfc3339Utc(childText(object, "LastModified"));
    page.objects.push_back(std::move(info));
  }
  if (result.child("IsTruncated").text().as_bool()) {
    page.nextToken = nonEmpty(childText(result, "NextContinuationToken"));
    if (!page.nextToken)
      throw S3Error(S3FailureKind::Response, "truncated listing without a continuation token");
  }
  return page;
}

std::string S3Client::getObject(const std::string& bucket, const std::string& key) const {
  return send("GET", bucket, key, {}, {}, "").body;
}

void S3Client::putObject(const std::string& bucket, const std::string& key, const std::string& body,
                         const std::string& contentType) const {
  send("PUT", bucket, key, {}, {{"content-type", contentType}}, body);
}

void S3Client::deleteObject(const std::string& bucket, const std::string& key) const {
  send("DELETE", bucket, key, {}, {}, "");
}

std::optional<std::string> rfc3339Utc(const std::string& timestamp) {
  std::tm parts{};
  int consumed = 0;
  if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6) {
    return std::nullopt;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  size_t at = static_cast<size_t>(consumed);
  long nanos = 0;
  if (at < timestamp.size() && timestamp[at] == '.') {
    long scale = 100'000'000;
    for (++at; at < timestamp.size() && std::isdigit(static_cast<unsigned char>(timestamp[at])); ++at) {
      nanos += (timestamp[at] - '0') * scale;
      scale /= 10;
    }
  }
  std::time_t seconds = timegm(&parts);
  const std::string zone = timestamp.substr(at);
  if (zone != "Z" && zone != "z") {
    int hours = 0;
    int minutes = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
        std::sscanf(zone.c_str() + 1, "%2d:%2d", &hours, &minutes) != 2) {
      return std::nullopt;
    }
    const long offset = hours * 3600L + minutes * 60L;
    seconds -= zone[0] == '+' ? offset : -offset;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char whole[32];
  std::strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string out = whole;
  if (nanos != 0) {
    char fraction[32];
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
