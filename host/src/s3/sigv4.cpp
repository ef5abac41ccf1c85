/*
 * Signs S3 requests with AWS Signature Version 4 and supplies the hashing and percent-encoding
 * that go with it. Signing reduces a request to one canonical text, hashes it, and signs that hash
 * with a key derived from the secret, the day, the region and the service. The server rebuilds the
 * same text from what it receives, so a difference of one byte in order, case or spacing makes it
 * refuse the request. Digests go through OpenSSL, HMACs through libsodium.
 */
#include "s3/sigv4.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace zarel {

namespace {

std::string toHex(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0f]);
  }
  return out;
}

std::string hmac(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state state;
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, out);
  // Raw bytes rather than hexadecimal, because the result becomes the key of the next HMAC.
  std::string result(reinterpret_cast<const char*>(out), sizeof out);
  sodium_memzero(&state, sizeof state);
  return result;
}

// Changes ASCII letters only, whatever the locale; the bytes of UTF-8 sequences pass through.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return text;
}

// Header values are signed trimmed, with inner runs of blanks as one space.
std::string canonicalValue(std::string_view value) {
  // A space is written only once another character follows, which drops leading and trailing
  // blanks: "  a   b " gives "a b".
  std::string out;
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

std::string formatTime(std::chrono::system_clock::time_point now, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &utc);
  return buffer;
}

}  // namespace

std::string uriEncode(std::string_view text, bool keepSlash) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that a byte above 0x7f still gives digit indexes from 0 to 15. A space becomes
  // %20, and 0xE9 becomes %E9.
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved || (keepSlash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0x0f]);
    }
  }
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  // Payloads run to tens of megabytes: OpenSSL's digest uses the processor's
  // SHA instructions (about 1 GB/s here against libsodium's 0.1-0.2 GB/s).
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  return toHex(digest, length);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    // A destructor does not run when its constructor throws, so the context is released here;
    // freeing null does nothing.
    EVP_MD_CTX_free(context_);
    throw std::runtime_error("SHA-256 digest failed");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) throw std::runtime_error("SHA-256 digest failed");
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest, &length) != 1) throw std::runtime_error("SHA-256 digest failed");
  return toHex(digest, length);
}

SigV4Signer::SigV4Signer(Credentials credentials, std::string region, Clock clock)
    : credentials_(std::move(credentials)), region_(std::move(region)), clock_(std::move(clock)) {}

std::string SigV4Signer::sign(SigningRequest& request) const {
  // One clock reading serves both the timestamp and the scope's day, so they cannot disagree
  // around midnight.
  const auto now = clock_();
  const std::string amzDate = formatTime(now, "%Y%m%dT%H%M%SZ");
  const std::string day = amzDate.substr(0, 8);
  // Added before the headers are collected below, so both are signed. Each call appends them, so
  // sign a request object once.
  request.headers.emplace_back("x-amz-date", amzDate);
  request.headers.emplace_back("x-amz-content-sha256", request.payloadHash);

  std::vector<std::pair<std::string, std::string>> query;
  for (const auto& [name, value] : request.query) {
    query.emplace_back(uriEncode(name, false), uriEncode(value, false));
  }
  // Order is decided on the encoded names, then the values: "{" sorts after "z" raw, but as "%7B"
  // before it. Comparing pairs also keeps "a" ahead of "a-b", which joined "a=" and "a-b=" strings
  // would reverse.
  std::sort(query.begin(), query.end());
  std::string canonicalQuery;
  for (const auto& [name, value] : query) {
    if (!canonicalQuery.empty()) canonicalQuery += '&';
    canonicalQuery += name + "=" + value;
  }

  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers) {
    headers.emplace_back(lower(name), canonicalValue(value));
  }
  // Stable, so values of a repeated name keep the order in which they were added.
  std::stable_sort(headers.begin(), headers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string canonicalHeaders;
  std::string signedHeaders;
  for (size_t i = 0; i < headers.size(); ++i) {
    // Repeated names are signed once with their values joined by commas.
    if (i > 0 && headers[i].first == headers[i - 1].first) {
      // Replaces the line end of the previous value: "x-a:1\n" followed by a second value 2
      // becomes "x-a:1,2\n".
      canonicalHeaders.back() = ',';
      canonicalHeaders += headers[i].second + "\n";
      continue;
    }
    canonicalHeaders += headers[i].first + ":" + headers[i].second + "\n";
    if (!signedHeaders.empty()) signedHeaders += ';';
    signedHeaders += headers[i].first;
  }

  // The header block already ends in a newline, so the one added here makes the blank line the
  // format requires. The path goes in untouched and must match the one sent.
  const std::string canonicalRequest = request.method + "\n" + request.path + "\n" + canonicalQuery + "\n" +
                                       canonicalHeaders + "\n" + signedHeaders + "\n" + request.payloadHash;
  const std::string scope = day + "/" + region_ + "/s3/aws4_request";
  const std::string stringToSign =
      "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scope + "\n" + sha256Hex(canonicalRequest);

  std::string secret = "AWS4" + credentials_.secretAccessKey;
  std::string key = hmac(secret, day);
  sodium_memzero(secret.data(), secret.size());
  // The order is fixed by the standard: each result is the key for the next part, starting from
  // the day's key.
  for (const std::string& part : {region_, std::string("s3"), std::string("aws4_request")}) {
    key = hmac(key, part);
  }
  const std::string signature = hmac(key, stringToSign);
  sodium_memzero(key.data(), key.size());
  return "AWS4-HMAC-SHA256 Credential=" + credentials_.accessKeyId + "/" + scope +
         ",SignedHeaders=" + signedHeaders +
         ",Signature=" + toHex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

}  // namespace zarel
