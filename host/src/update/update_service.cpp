/*
 * Looks for a newer release, downloads its package and installs it. check() asks the configured
 * endpoint and keeps an acceptable release in found_; downloadAndInstall() works from a copy of
 * that, so a check has to find something first. The signed comment is verified before the
 * download, the package's bytes afterwards, while installSignedPackage copies them. mutex_ covers
 * found_, and installing_ lets one installation run at a time.
 */
#include "update/update_service.h"

#include <fcntl.h>

#include <sstream>

#include "main/bounded_json.h"
#include "main/command_error.h"
#include "update/minisign.h"
#include "update/package_install.h"
#include "update/version.h"
#include "vault/atomic_write.h"
#include "vault/os_error.h"

namespace zarel {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::uint64_t kReleaseRecordLimit = 1024 * 1024;
// A package with a legacy signature is held to less: the verifier refuses more than 512 MiB.
constexpr std::uint64_t kPackageLimit = 1024ull * 1024 * 1024;
constexpr const char* kPackageName = "update-package";

bool isHttps(const std::string& url) {
  if (url.size() < 8) return false;
  std::string scheme = url.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

// The search goes on behind the inserted text, so a value that contains the placeholder cannot
// loop forever.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string withoutV(const std::string& version) {
  return !version.empty() && (version[0] == 'v' || version[0] == 'V') ? version.substr(1) : version;
}

// A missing field and one of another type both come back empty; the caller decides whether that
// matters.
std::string textField(const json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Version versionOrThrow(const std::string& text, const char* what) {
  auto version = parseVersion(text);
  if (!version) throw CommandError(std::string(what) + " is not a version: " + text);
  return *version;
}

// The version a package is signed for: "version:X" in its trusted comment.
std::optional<std::string> signedVersion(const std::string& trustedComment) {
  // Words are split at white space and the first match counts: "file:app version:v2.1.0" gives
  // "2.1.0".
  std::istringstream words(trustedComment);
  for (std::string word; words >> word;) {
    if (word.rfind("version:", 0) == 0) return withoutV(word.substr(8));
  }
  return std::nullopt;
}

// Writes the answer into a file of its own, telling its progress every
// quarter mebibyte; an attempt that starts over starts the count over.
class PackageSink : public BodySink {
 public:
  PackageSink(AtomicFileWriter& writer, std::uint64_t length, const UpdateService::ProgressEvent& progress)
      : writer_(writer), length_(length), progress_(progress) {}

  // Bytes not yet reported belong to the dropped attempt, so they are forgotten too; another
  // Started event tells the listener to count from zero.
  void restart() override {
    writer_.restart();
    pending_ = 0;
    progress_({{"event", "Started"}, {"data", {{"contentLength", length_}}}});
  }

  void write(std::string_view bytes) override {
    writer_.write(bytes);
    pending_ += bytes.size();
    // With pieces of 100 KiB the third brings the count to 300 KiB, and one event carries all
    // 307200 bytes.
    if (pending_ >= kReportEvery) flush();
  }

  void flush() {
    if (pending_ > 0) progress_({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }

 private:
  static constexpr std::uint64_t kReportEvery = 256 * 1024;
  AtomicFileWriter& writer_;
  std::uint64_t length_;
  std::uint64_t pending_ = 0;
  const UpdateService::ProgressEvent& progress_;
};

UniqueFd openFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) throw CommandError(osErrorText(errno));
  return fd;
}

}  // namespace

UpdateService::UpdateService(const KeyValueStore& store, UpdateConfig config, TransportSettings transport)
    : store_(store), config_(std::move(config)), transport_(std::move(transport)) {}

std::string UpdateService::endpointUrl() const {
  const json stored = store_.getValue(kUpdateEndpointKey);
  std::string url = stored.is_string() ? stored.get<std::string>() : std::string();
  if (url.empty()) throw CommandError(kNoEndpoint);
  if (!isHttps(url)) throw CommandError("The update endpoint must be an HTTPS address");
  // The scheme has been checked already and a placeholder can stand only after it, so these values
  // cannot change it.
  replaceAll(url, "{{target}}", config_.target);
  replaceAll(url, "{{arch}}", config_.arch);
  replaceAll(url, "{{current_version}}", config_.currentVersion);
  return url;
}

ordered_json UpdateService::check() {
  const std::string url = endpointUrl();
  if (config_.publicKey.empty()) throw CommandError("This build has no updater public key");
  // The result is dropped: the call is here so that a malformed key fails before the server is
  // asked.
  parseMinisignPublicKey(config_.publicKey);
  const HttpResponse response = performHttp([&url] { return HttpRequest{"GET", url, {{"Accept", "application/json"}}, {}}; },
                                            transport_, ResponseHandling{kReleaseRecordLimit, nullptr});
  // Taken after the request, so a slow server does not hold up an installation reading found_. The
  // old find is dropped first: an answer refused below leaves nothing to install, while a request
  // that throws leaves the earlier find in place.
  std::lock_guard lock(mutex_);
  found_.reset();
  if (response.status == 204) return {{"available", false}};
  if (response.status != 200) throw CommandError("The update server answered with status " + std::to_string(response.status));
  // Whatever the server sends, nothing nested deeper than the bridge takes is ever built.
  const BoundedJson parsed = parseBoundedJson(response.body);
  const json& record = parsed.value;
  if (parsed.tooDeep || !record.is_object()) throw CommandError(kNotAReleaseRecord);
  const std::string version = withoutV(textField(record, "version"));
  const Version offered = versionOrThrow(version, "The offered release");
  // An older or equal release is no update.
  if (compareVersions(offered, versionOrThrow(config_.currentVersion, "The running version")) <= 0) {
    return {{"available", false}};
  }
  Release release{version, textField(record, "url"), textField(record, "signature")};
  if (!isHttps(release.url)) throw CommandError("The update package must come from an HTTPS address");
  if (release.signature.empty()) throw CommandError(kInvalidMinisignEncoding);
  found_ = release;
  return {{"available", true},
          {"version", version},
          {"currentVersion", config_.currentVersion},
          {"date", textField(record, "pub_date")},
          {"body", textField(record, "notes")},
          {"rawJson", ordered_json(record)}};
}

std::filesystem::path UpdateService::download(const Release& release, const ProgressEvent& progress) const {
  // The length, when the server tells it; 0 otherwise.
  std::uint64_t length = 0;
  try {
    const HttpResponse head = performHttp([&release] { return HttpRequest{"HEAD", release.url, {}, {}}; }, transport_);
    for (const auto& [name, value] : head.headers) {
      if (head.status == 200 && name == "content-length") length = std::strtoull(value.c_str(), nullptr, 10);
    }
  } catch (const TransportError&) {
    // The download itself tells whether the server is there.
  }
  const std::filesystem::path folder = config_.downloadDir();
  UniqueFd folderFd = openFolder(folder);
  AtomicFileWriter writer(folderFd.get(), kPackageName, kPrivateFileMode);
  PackageSink sink(writer, length, progress);
  const HttpResponse response = performHttp([&release] { return HttpRequest{"GET", release.url, {}, {}}; }, transport_,
                                            ResponseHandling{kPackageLimit, &sink});
  // Thrown before the commit, so the body of an error answer does not become the package.
  if (response.status != 200) throw CommandError("The update server answered with status " + std::to_string(response.status));
  // Reports the remainder that stayed under a quarter mebibyte.
  sink.flush();
  writer.commit();
  progress({{"event", "Finished"}, {"data", json::object()}});
  return folder / kPackageName;
}

void UpdateService::downloadAndInstall(const ProgressEvent& progress) {
  std::optional<Release> release;
  {
    // Copied under the lock and then used without it: a check made during the download may replace
    // found_.
    std::lock_guard lock(mutex_);
    release = found_;
  }
  if (!release) throw CommandError("No update has been found to install");
  // exchange returns the former value, so of two calls at once just one goes on. The refused one
  // throws before Done exists and leaves the other's flag alone.
  if (installing_.exchange(true)) throw CommandError("An update is already being installed");
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{installing_};

  // Made afresh for each installation, as it gathers the bytes it is given. A wrong key or an
  // altered comment ends the installation here, before any download.
  MinisignVerifier verifier(parseMinisignPublicKey(config_.publicKey), parseMinisignSignature(release->signature));
  // The signed version, not the server's word: an old package under a new number is refused.
  const auto version = signedVersion(verifier.trustedComment());
  // Both have lost a leading v but are compared as text: "1.4" and "1.4.0" differ.
  if (!version || *version != release->version) throw CommandError("The update package is signed for another version");
  // Equal is refused too: 1.3.0 does not install over 1.3.0.
  if (compareVersions(versionOrThrow(*version, "The signed release"), versionOrThrow(config_.currentVersion, "The running version")) <= 0) {
    throw CommandError("The update package is not newer than the running version");
  }
  const std::filesystem::path package = download(*release, progress);
  // Deletes the download after success and failure alike. The error_code form is used because an
  // exception leaving a destructor would end the program.
  struct Removed {
    std::filesystem::path path;
    ~Removed() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } removed{package};
  installSignedPackage(package, config_.executable, verifier);
}

}  // namespace zarel
