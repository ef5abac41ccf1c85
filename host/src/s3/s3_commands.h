#pragma once

#include "main/command_dispatcher.h"
#include "s3/http_transport.h"
#include "s3/sigv4.h"

namespace zarel {

struct S3Settings {
  TransportSettings transport;
  Clock clock;
};

// Transport limits from ZAREL_S3_CONNECT_TIMEOUT_MS and
// ZAREL_S3_STALL_TIMEOUT_SECONDS when set; the clock is the system's.
S3Settings s3SettingsFromEnvironment();

// The six S3 commands, each run off the event loop with its own client.
void registerS3Commands(CommandDispatcher& dispatcher, const S3Settings& settings);

}  // namespace zarel
