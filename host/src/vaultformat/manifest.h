#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vaultformat/json_text.h"
#include "vaultformat/secret_bytes.h"

namespace zarel::vaultformat {

// The manifest (plaintext of "manifest.enc"): document index, tree and
// expanded folders. Kept as JSON, so that fields this reader does not know
// are kept too.
inline constexpr int kManifestVersion = 1;
inline constexpr int kManifestSchemaVersion = 2;

// Opens sealed manifest bytes under the master key and checks the format
// version. Throws FormatError ("Unsupported manifest version: <v>" among them).
Json openManifest(std::string_view sealed, const SecretBytes& masterKey);

// The manifest in the current layout, as the app normalises what it loads:
// the seven fields only, document entries completed with their defaults.
Json normalizeManifest(const Json& raw);

// A manifest as a vault without "manifest.enc" starts it.
Json emptyManifest();

// The paths the app gives a document's file.
std::string documentFilePath(std::string_view id);
std::string trashFilePath(std::string_view id);
// The document id of "docs/d_<id>.enc" or "trash/d_<id>.enc", or nullopt.
std::optional<std::string> documentIdOfPath(std::string_view relativePath);

// The manifest journal ("manifest.journal"): changes not yet saved into
// "manifest.enc", sealed under the sub-key "manifest-journal" of the master key.
inline constexpr const char* kJournalKeyContext = "manifest-journal";
inline constexpr const char* kNoManifest = "none";

struct JournalRecord {
  // The manifest `changes` apply to: the nonce of its sealed bytes in hexadecimal, or "none".
  std::string base;
  Json changes;
  // While a manifest save was under way: the manifest being written and the changes since it.
  std::optional<std::string> nextBase;
  Json nextChanges;
};

// Throws FormatError when the journal cannot be opened or is not one.
JournalRecord openJournal(std::string_view sealed, const SecretBytes& masterKey);
// The same for the decrypted record.
JournalRecord parseJournal(const Json& record);

// The name the journal gives a stored manifest; kNoManifest without one.
std::string manifestVersionOf(const std::optional<std::string>& sealed);

// The changes to replay on the manifest of `version`, or nullptr when the
// journal was written for another manifest.
const Json* changesToReplay(const JournalRecord& record, const std::string& version);

// Applies recorded changes to a manifest, as the app replays them.
void applyChanges(Json& manifest, const Json& changes);

// The tree list with recorded node changes applied: removed nodes go, each
// placed node moves with the run of unplaced nodes behind it to right after
// its recorded predecessor (last when that one is not there).
Json applyNodeChanges(const Json& nodes, const Json& changes);

}  // namespace zarel::vaultformat
