/*
 * Names uploaded objects and works out the address they can be fetched from. generateUploadKey
 * joins a prefix, the local date, an id such as randomUploadId makes, and the file's extension;
 * publicObjectUrl places a key behind the public URL or a bucket address built from the endpoint.
 */
#include "s3/upload_naming.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <ctime>

#include "s3/s3_endpoint.h"

namespace zarel {

namespace {

// "a/b.tar.gz" gives "gz"; "README", ".env" and "name." give "bin". Without a slash, npos + 1
// wraps to 0 and the whole name is kept.
std::string extensionOf(const std::string& fileName) {
  const std::string base = fileName.substr(fileName.find_last_of('/') + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == base.size()) return "bin";
  return base.substr(dot + 1);
}

std::string stripSlashes(std::string text) {
  const size_t first = text.find_first_not_of('/');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of('/') - first + 1);
}

bool isIpLiteral(const std::string& hostAndPort) {
  std::string host = hostAndPort;
  if (!host.empty() && host.front() == '[') return host.find(']') != std::string::npos;
  host = host.substr(0, host.find(':'));
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

}  // namespace

// Path "/img/", file "cat.png" and id "ab12cd34" give "img/2024/01/02/ab12cd34.png" on 2 January
// 2024.
std::string generateUploadKey(const std::optional<std::string>& uploadPath, const std::string& fileName,
                              std::chrono::system_clock::time_point now, const std::string& id) {
  std::string prefix = trim(uploadPath.value_or(""));
  if (prefix.empty()) prefix = "uploads";
  prefix = stripSlashes(prefix);

  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y/%m/%d", &local);

  return prefix + "/" + date + "/" + id + "." + extensionOf(fileName);
}

std::string randomUploadId() {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  // randombytes_uniform picks 0 to 35 without modulo bias, and the bound leaves out the array's
  // closing zero.
  for (int i = 0; i < 8; ++i) id.push_back(alphabet[randombytes_uniform(36)]);
  return id;
}

std::string publicObjectUrl(const std::optional<std::string>& publicUrl, const std::string& clientEndpoint,
                            const std::string& bucket, const std::string& key) {
  std::string base = trim(publicUrl.value_or(""));
  if (!base.empty()) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + key;
  }
  const size_t separator = clientEndpoint.find("://");
  if (separator == std::string::npos) {
    std::string endpoint = clientEndpoint;
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    return endpoint + "/" + bucket + "/" + key;
  }
  const std::string scheme = clientEndpoint.substr(0, separator);
  std::string host = clientEndpoint.substr(separator + 3);
  host = host.substr(0, host.find('/'));
  if (isOssHost(host)) {
    // With bucket "b", "s3.oss-cn-hangzhou.aliyuncs.com" becomes "b.oss-cn-hangzhou.aliyuncs.com".
    if (host.starts_with("s3.")) host.erase(0, 3);
    return scheme + "://" + bucket + "." + host + "/" + key;
  }
  const std::string hostName = host.substr(0, host.find(':'));
  // An IP address cannot take a bucket label in front, so the bucket goes into the path, as it
  // does for localhost.
  if (hostName == "localhost" || isIpLiteral(host)) return scheme + "://" + host + "/" + bucket + "/" + key;
  return scheme + "://" + bucket + "." + host + "/" + key;
}

}  // namespace zarel
