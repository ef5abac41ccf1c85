// Signs requests read as one JSON array on standard input and prints, for
// each, the headers the signer added and the Authorization value. Lets the
// Vitest suite compare the host's signer with an independent one.
#include <sodium.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "s3/sigv4.h"

int main() {
  if (sodium_init() < 0) return 1;
  const nlohmann::json requests = nlohmann::json::parse(std::cin);
  nlohmann::json results = nlohmann::json::array();
  for (const auto& r : requests) {
    const std::chrono::system_clock::time_point at{std::chrono::milliseconds(r["timeMs"].get<long long>())};
    const zarel::SigV4Signer signer({r["accessKeyId"], r["secretAccessKey"]}, r["region"],
                                    [at] { return at; });
    zarel::SigningRequest request{r["method"], zarel::uriEncode(r["path"].get<std::string>(), true),
                                  r["query"].get<zarel::HeaderList>(), r["headers"].get<zarel::HeaderList>(),
                                  r["payloadHash"]};
    const std::string authorization = signer.sign(request);
    results.push_back({{"authorization", authorization}, {"encodedPath", request.path}});
  }
  std::cout << results.dump() << '\n';
  return 0;
}
