#pragma once

#include "main/command_dispatcher.h"
#include "s3/s3_profile.h"
#include "vault/vault_files.h"

namespace zarel {

// Transport limits from ZAREL_S3_CONNECT_TIMEOUT_MS,
// ZAREL_S3_STALL_TIMEOUT_SECONDS and ZAREL_S3_DEADLINE_MS when set; the
// clock is the system's; every such setting shares the process's
// cancellation (see cancelS3Transfers).
S3Settings s3SettingsFromEnvironment();

// Ends every running S3 transfer of the process and refuses new ones, so
// that quitting never waits on a slow service.
void cancelS3Transfers();

// The S3 commands, each run off the event loop; transfers of vault files
// read and write through `vault`.
void registerS3Commands(CommandDispatcher& dispatcher, const S3Settings& settings, const VaultFiles& vault);

}  // namespace zarel
