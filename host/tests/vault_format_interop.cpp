// zarel-vault's readers behind a JSON pipe, cross-checked against the app's
// own code by the web tests: a JSON array of requests on standard input, a
// JSON array of results on standard output, {"error": "..."} for a request
// that fails.
//
//   {"op": "markdown", "content": "..."}                -> {"markdown": "..."}
//   {"op": "applyNodeChanges", "nodes": [], "changes": {}} -> {"nodes": [...]}
//   {"op": "secretField", "templateId", "key", "inMetadata"} -> {"secret": bool}
//   {"op": "sensitiveKey", "key"}                        -> {"secret": bool}
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "vaultformat/manifest.h"
#include "vaultformat/markdown_export.h"
#include "vaultformat/sealing.h"
#include "vaultformat/workspace_secrets.h"

using nlohmann::json;
using namespace zarel::vaultformat;

namespace {

json answer(const json& request) {
  const std::string op = request.at("op");
  if (op == "markdown") return {{"markdown", contentToMarkdown(request.at("content").get<std::string>())}};
  if (op == "applyNodeChanges") return {{"nodes", applyNodeChanges(request.at("nodes"), request.at("changes"))}};
  if (op == "secretField") {
    return {{"secret", isBuiltinSecretField(request.at("templateId").get<std::string>(), request.at("key").get<std::string>(),
                                            request.at("inMetadata").get<bool>())}};
  }
  if (op == "sensitiveKey") return {{"secret", isSensitiveFieldKey(request.at("key").get<std::string>())}};
  throw std::runtime_error("unknown op " + op);
}

}  // namespace

int main() {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  json results = json::array();
  for (const json& request : json::parse(input)) {
    try {
      results.push_back(answer(request));
    } catch (const std::exception& error) {
      results.push_back({{"error", error.what()}});
    }
  }
  std::cout << results.dump();
  return 0;
}
