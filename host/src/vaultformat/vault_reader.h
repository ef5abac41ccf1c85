#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vaultformat/json_text.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"
#include "vaultformat/secret_bytes.h"
#include "vaultformat/vault_config.h"
#include "vaultformat/vault_folder.h"

namespace zarel::vaultformat {

inline constexpr const char* kConfigFile = "vault.json";
inline constexpr const char* kManifestFile = "manifest.enc";
inline constexpr const char* kJournalFile = "manifest.journal";
inline constexpr const char* kWorkspaceMetaFile = "dev-workspace/meta.json";
inline constexpr const char* kWorkspaceDataFile = "dev-workspace/workspace.enc";
inline constexpr const char* kWorkspaceKeyContext = "dev-workspace-v2";

// Reads and checks "vault.json". Throws FormatError; a folder without one
// gets "<folder> is not a vault: it has no vault.json".
VaultConfig readVaultConfig(const VaultFolder& folder);

// What became of the journal when the manifest was loaded.
enum class JournalState {
  kAbsent,
  // Its changes were applied (there may have been none).
  kReplayed,
  // It names another manifest than the stored one: the app ignores it.
  kForOtherManifest,
  // It cannot be opened or is not a journal: the app ignores it, and its changes are lost.
  kUnreadable,
};

// The manifest as the app loads it at unlock: "manifest.enc" (or the empty
// manifest without one), normalised, with the journal replayed.
struct LoadedManifest {
  bool stored = false;
  // As stored, before normalisation (null without a stored manifest).
  Json raw;
  // The stored manifest normalised, before the journal.
  Json storedManifest;
  // What the app works with after unlocking.
  Json manifest;
  std::string version;
  JournalState journal = JournalState::kAbsent;
  std::string journalProblem;
  // The changes replayed from the journal (an empty record when none).
  Json replayed = Json::object();
};

// Throws FormatError when "manifest.enc" exists but cannot be read or opened.
LoadedManifest loadManifest(const VaultFolder& folder, const SecretBytes& masterKey);

// A document's key, unwrapped from its entry's `docKeyEnc` (sealed bytes as
// base64 under the master key). Throws FormatError.
SecretBytes unwrapDocumentKey(const Json& entry, const SecretBytes& masterKey);

// The keys of the documents a manifest lists, unwrapped once each.
class DocumentKeys {
 public:
  DocumentKeys(const Json& docs, const SecretBytes& masterKey) : docs_(docs), masterKey_(masterKey) {}
  // nullptr when the manifest does not list the document or its key does not open.
  const SecretBytes* find(const std::string& id);

 private:
  const Json& docs_;
  const SecretBytes& masterKey_;
  std::unordered_map<std::string, std::optional<SecretBytes>> keys_;
};

// The plaintext record of a document file.
struct DocumentRecord {
  Json meta;
  // The document body; a record whose `content` is not a text reads as "".
  std::string content;
  bool contentIsText = false;
  bool versionKnown = false;
};
DocumentRecord openDocument(std::string_view sealed, const SecretBytes& documentKey);
// The same for the decrypted record. Throws FormatError.
DocumentRecord parseDocument(std::string_view plaintext);

// The decrypted workspace data record of "dev-workspace/workspace.enc"
// (the JSON text of a sealed text record under the workspace sub-key).
// Throws FormatError.
Json openWorkspaceData(std::string_view fileText, const SecretBytes& masterKey);
// The sealed-text record of the workspace file. Throws FormatError.
SealedText parseWorkspaceFile(std::string_view fileText);

}  // namespace zarel::vaultformat
