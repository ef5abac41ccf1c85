/*
 * Checks a batch of records, posts each to the diagnostics service in its own task and reports
 * which ones were accepted. Argument errors and a missing address fail the whole command before
 * anything is sent; after that a failed post shows up as false in its place. The store is held by
 * reference and must outlive the registered command.
 */
#include "telemetry/telemetry_commands.h"

#include <future>
#include <thread>

#include "main/command_error.h"

namespace zarel {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr size_t kMaxRecords = 20;
constexpr size_t kMaxRecordBytes = 16 * 1024;

// Read from the store at each call, so a changed address counts at once. Trailing slashes go
// before the path is added: a base ending in "/a//" becomes "/a/track".
std::string trackUrl(const KeyValueStore& store) {
  const json stored = store.getValue(kTelemetryEndpointKey);
  std::string base = stored.is_string() ? stored.get<std::string>() : std::string();
  if (base.empty()) throw CommandError(kNoTelemetryEndpoint);
  std::string scheme = base.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "https://") throw CommandError("The diagnostics service address must be an HTTPS address");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/track";
}

// A failure becomes false here, since an exception kept in one future would make get() throw and
// lose the answers of the others.
bool post(const std::string& url, const std::string& body, const TransportSettings& transport) {
  try {
    const HttpResponse response = performHttp(
        [&] { return HttpRequest{"POST", url, {{"Content-Type", "application/json"}}, RequestBody::of(body)}; }, transport,
        ResponseHandling{64 * 1024, nullptr});
    return response.status >= 200 && response.status < 300;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void registerTelemetryCommands(CommandDispatcher& d, const KeyValueStore& store, TransportSettings transport) {
  // A post is never repeated: a record the service took but did not answer for would count twice.
  transport.maxAttempts = 1;
  d.addAsync("telemetry_send", [&store, transport](const CommandArgs& a) {
    const json& records = a.any("records");
    if (!records.is_array() || records.size() > kMaxRecords) {
      throw CommandError("invalid args `records` for command `telemetry_send`: expected up to 20 records");
    }
    std::vector<std::string> bodies;
    for (const json& record : records) {
      if (!record.is_object()) throw CommandError("invalid args `records` for command `telemetry_send`: expected objects");
      bodies.push_back(record.dump());
      if (bodies.back().size() > kMaxRecordBytes) throw CommandError("a telemetry record is larger than 16 KiB");
    }
    const std::string url = trackUrl(store);
    std::vector<std::future<bool>> posts;
    for (const std::string& body : bodies) posts.push_back(std::async(std::launch::async, post, url, body, transport));
    ordered_json sent = ordered_json::array();
    // get() waits in the order of the records, not of completion, so sent[i] belongs to
    // records[i].
    for (auto& done : posts) sent.push_back(done.get());
    return ordered_json{{"sent", sent}};
  });
}

}  // namespace zarel
