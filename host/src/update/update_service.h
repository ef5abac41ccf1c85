#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "s3/http_transport.h"
#include "store/key_value_store.h"

namespace zarel {

// The host store key of the update server's address: an HTTPS address whose
// "{{target}}", "{{arch}}" and "{{current_version}}" are filled in. None
// (the default) means no checks.
inline constexpr const char* kUpdateEndpointKey = "zarel-update-endpoint";
inline constexpr const char* kNoEndpoint = "The updater does not have any endpoints set";
inline constexpr const char* kNotAReleaseRecord = "The update server's answer is not a release record";

struct UpdateConfig {
  // The minisign public key fixed at build time (base64 of the key file);
  // empty when the build has none.
  std::string publicKey;
  std::string currentVersion;
  std::string target;
  std::string arch;
  // The program an install replaces.
  std::filesystem::path executable;
  // A private folder for downloads, created on first use.
  std::function<std::filesystem::path()> downloadDir;
};

// Checks the update server, then downloads, verifies and installs the
// release it offered. Nothing from a package is written where it could run
// before its signature (and the version it signs) checked out with the
// build's key; a version at or below the running one is never installed.
// A download runs on a worker thread while checks may run on the loop.
class UpdateService {
 public:
  using ProgressEvent = std::function<void(const nlohmann::json& event)>;

  UpdateService(const KeyValueStore& store, UpdateConfig config, TransportSettings transport);

  // {"available": false}, or {"available": true, "version", "currentVersion",
  // "date", "body", "rawJson"}. Errors: kNoEndpoint, the server's or the
  // transport's failure.
  nlohmann::ordered_json check();

  // Installs the release the last check found, telling `progress` about
  // {"event": "Started", "data": {"contentLength"}}, then "Progress"
  // {"chunkLength"} and "Finished". Errors: minisign texts, the transport's,
  // the OS's; the running program stays as it was.
  void downloadAndInstall(const ProgressEvent& progress);

 private:
  struct Release {
    std::string version;
    std::string url;
    std::string signature;
  };

  std::string endpointUrl() const;
  std::filesystem::path download(const Release& release, const ProgressEvent& progress) const;

  const KeyValueStore& store_;
  UpdateConfig config_;
  TransportSettings transport_;
  std::mutex mutex_;
  std::optional<Release> found_;
  std::atomic<bool> installing_{false};
};

}  // namespace zarel
