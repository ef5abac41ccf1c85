/*
 * Recognises sync's own files by their vault-relative paths and opens them. A path yields a kind
 * and a device id, the kind selects a key context, and the sub-key derived from that context opens
 * the sealed bytes, which are then parsed as JSON.
 */
#include "vaultformat/sync_files.h"

#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

namespace {

// The device id between `prefix` and ".enc", when it is a plain one.
std::optional<std::string> deviceBetween(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix) || !path.ends_with(".enc")) return std::nullopt;
  // The 4 is the length of ".enc". For "devices/ab.enc" the prefix takes 8 of the 14 characters,
  // which leaves 2 for the id "ab".
  const std::string_view id = path.substr(prefix.size(), path.size() - prefix.size() - 4);
  if (id.empty() || id.size() > 128) return std::nullopt;
  for (const char c : id) {
    // A slash or a dot is refused here, so a path in a deeper folder or one like
    // "devices/ab.enc.enc" gives no id.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!plain) return std::nullopt;
  }
  return std::string(id);
}

}  // namespace

std::optional<SyncFile> syncFileOfPath(std::string_view path) {
  if (const auto id = deviceBetween(path, "sync/ledger-")) return SyncFile{SyncFileKind::kLedger, *id};
  if (const auto id = deviceBetween(path, "sync/conflicts-")) return SyncFile{SyncFileKind::kConflicts, *id};
  if (const auto id = deviceBetween(path, "devices/")) return SyncFile{SyncFileKind::kDeviceRecord, *id};
  return std::nullopt;
}

bool isSetAsideLedger(std::string_view path) {
  return path.starts_with("sync/ledger-") && path.find(".enc.unreadable-") != std::string_view::npos;
}

const char* keyContextOf(SyncFileKind kind) {
  switch (kind) {
    case SyncFileKind::kLedger:
      return kLedgerContext;
    case SyncFileKind::kConflicts:
      return kConflictsContext;
    case SyncFileKind::kDeviceRecord:
      return kDeviceRecordContext;
  }
  return "";
}

Json openSyncFile(SyncFileKind kind, std::string_view sealed, const SecretBytes& masterKey) {
  const SecretBytes key = deriveSubKey(masterKey, keyContextOf(kind));
  return parseJson(openSealedBytes(sealed, key).view(), "The decrypted file");
}

}  // namespace zarel::vaultformat
