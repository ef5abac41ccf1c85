#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vaultformat/json_text.h"
#include "vaultformat/secret_bytes.h"

namespace zarel::vaultformat {

// The files sync keeps of its own: each sealed bytes of UTF-8 JSON under a
// sub-key of the master key named for its kind, so that a file of one kind
// never opens as another.
//   "sync/ledger-<device id>.enc"     local: what the device's sync knows
//   "sync/conflicts-<device id>.enc"  local: open conflicts and the versions resolutions dropped
//   "devices/<device id>.enc"          in the bucket: what the device published
inline constexpr const char* kLedgerContext = "sync-ledger";
inline constexpr const char* kConflictsContext = "sync-conflicts";
inline constexpr const char* kDeviceRecordContext = "sync-device-record";

enum class SyncFileKind { kLedger, kConflicts, kDeviceRecord };

struct SyncFile {
  SyncFileKind kind;
  std::string deviceId;
};

// What a vault-relative path names, when it is one of sync's files.
std::optional<SyncFile> syncFileOfPath(std::string_view path);

// A ledger the app could not open and kept aside: "sync/ledger-<id>.enc.unreadable-<ms>".
bool isSetAsideLedger(std::string_view path);

const char* keyContextOf(SyncFileKind kind);

// Opens one of sync's files. Throws FormatError.
Json openSyncFile(SyncFileKind kind, std::string_view sealed, const SecretBytes& masterKey);

}  // namespace zarel::vaultformat
