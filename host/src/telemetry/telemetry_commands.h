#pragma once

#include "main/command_dispatcher.h"
#include "s3/http_transport.h"
#include "store/key_value_store.h"

namespace zarel {

// The host store key of the diagnostics service's address (HTTPS); none,
// the default, means nothing is ever sent.
inline constexpr const char* kTelemetryEndpointKey = "zarel-telemetry-endpoint";
inline constexpr const char* kNoTelemetryEndpoint = "No diagnostics service address is set";

// telemetry_send {records: [object, ...]} -> {sent: [boolean, ...]}: each
// record posted as JSON to the address + "/track", all at once on worker
// threads, once (a post is not repeated: the page keeps what failed for
// later). At most 20 records of 16 KiB each. The page's content policy
// keeps it from reaching other origins itself.
void registerTelemetryCommands(CommandDispatcher& dispatcher, const KeyValueStore& store, TransportSettings transport);

}  // namespace zarel
