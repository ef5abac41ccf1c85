/*
 * Opens a vault's sealed files in layers: VaultFolder gives the bytes, the fitting key unseals
 * them, and the result is parsed into records. The master key opens the manifest and its journal,
 * unwraps a separate key for each document and yields a derived key for the workspace. Documents
 * come after the manifest, since its entries carry their wrapped keys. Damage surfaces as
 * FormatError, except in the journal, where it is recorded in the result, and in DocumentKeys,
 * where it becomes a null key.
 */
#include "vaultformat/vault_reader.h"

#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

VaultConfig readVaultConfig(const VaultFolder& folder) {
  const auto text = folder.read(kConfigFile);
  if (!text) throw FormatError(folder.root().string() + " is not a vault: it has no vault.json");
  return parseVaultConfig(*text);
}

LoadedManifest loadManifest(const VaultFolder& folder, const SecretBytes& masterKey) {
  LoadedManifest loaded;
  const std::optional<std::string> sealed = folder.read(kManifestFile);
  loaded.stored = sealed.has_value();
  if (sealed) {
    loaded.raw = openManifest(*sealed, masterKey);
    loaded.storedManifest = normalizeManifest(loaded.raw);
  } else {
    loaded.storedManifest = emptyManifest();
  }
  // Taken from the sealed bytes, not from the normalised record; the journal is matched against it
  // below.
  loaded.version = manifestVersionOf(sealed);
  // A copy made before the journal is applied, so `storedManifest` stays as it is while `manifest`
  // takes the changes.
  loaded.manifest = loaded.storedManifest;

  std::optional<std::string> journal;
  // The manifest is usable without its journal, so this failure is recorded and not thrown, unlike
  // one of manifest.enc above.
  try {
    journal = folder.read(kJournalFile);
  } catch (const FormatError& error) {
    loaded.journal = JournalState::kUnreadable;
    loaded.journalProblem = error.what();
    return loaded;
  }
  if (!journal) return loaded;
  try {
    const JournalRecord record = openJournal(*journal, masterKey);
    const Json* changes = changesToReplay(record, loaded.version);
    if (!changes) {
      loaded.journal = JournalState::kForOtherManifest;
      return loaded;
    }
    applyChanges(loaded.manifest, *changes);
    loaded.replayed = *changes;
    loaded.journal = JournalState::kReplayed;
  } catch (const FormatError& error) {
    loaded.journal = JournalState::kUnreadable;
    loaded.journalProblem = error.what();
  }
  return loaded;
}

SecretBytes unwrapDocumentKey(const Json& entry, const SecretBytes& masterKey) {
  const auto wrapped = stringField(entry, "docKeyEnc");
  if (!wrapped) throw FormatError("The entry has no document key");
  SecretBytes key = openSealedBytes(fromBase64(*wrapped, "document key"), masterKey);
  // Unsealing says nothing about the length, so a key of another size is stopped here, before
  // openDocument would use it.
  if (key.size() != kKeyBytes) throw FormatError("The document key is not 32 bytes long");
  return key;
}

const SecretBytes* DocumentKeys::find(const std::string& id) {
  auto cached = keys_.find(id);
  if (cached == keys_.end()) {
    std::optional<SecretBytes> key;
    if (const auto entry = docs_.find(id); entry != docs_.end()) {
      try {
        key = unwrapDocumentKey(*entry, masterKey_);
      } catch (const FormatError&) {
        // Callers report the entry; the key stays unknown.
      }
    }
    // A failed unwrap is kept too, as an empty optional, so a broken entry is tried only once. The
    // map's nodes do not move when it grows: pointers given out earlier stay valid as long as this
    // object lives.
    cached = keys_.emplace(id, std::move(key)).first;
  }
  return cached->second ? &*cached->second : nullptr;
}

DocumentRecord openDocument(std::string_view sealed, const SecretBytes& documentKey) {
  return parseDocument(openSealedBytes(sealed, documentKey).view());
}

DocumentRecord parseDocument(std::string_view plaintext) {
  const Json record = parseJson(plaintext, "The decrypted document");
  if (!record.is_object()) throw FormatError("The decrypted document is not a record");
  DocumentRecord document;
  // Another version is not refused: a record with version 2 still gives its meta and content, and
  // the flag leaves the judgement to the caller.
  document.versionKnown = integerField(record, "version") == 1;
  if (const auto meta = record.find("meta"); meta != record.end()) document.meta = *meta;
  if (const auto content = stringField(record, "content")) {
    document.content = *content;
    document.contentIsText = true;
  }
  return document;
}

SealedText parseWorkspaceFile(std::string_view fileText) {
  const Json sealed = parseJson(fileText, "The workspace file");
  const auto nonce = stringField(sealed, "nonce");
  const auto ciphertext = stringField(sealed, "ciphertext");
  if (!nonce || !ciphertext) throw FormatError("The workspace file is not a sealed record");
  return {*nonce, *ciphertext};
}

Json openWorkspaceData(std::string_view fileText, const SecretBytes& masterKey) {
  const SealedText sealed = parseWorkspaceFile(fileText);
  // The workspace is sealed under this derived key, so the master key itself would not open it.
  const SecretBytes key = deriveSubKey(masterKey, kWorkspaceKeyContext);
  return parseJson(openSealedText(sealed, key).view(), "The decrypted workspace");
}

}  // namespace zarel::vaultformat
