/*
 * Checks a whole vault by opening its sealed files and comparing them with what the manifest
 * records, collecting findings instead of stopping at the first. One CheckContext passes through
 * the checks and holds what they share: the loaded manifest, the document keys and the report.
 * checkManifest has to run first, because the checks that depend on the manifest return early when
 * it is not loaded. The entries are then followed to their files, the tree is compared with the
 * entries, and the files found in the folder are matched against a table of known kinds. The
 * workspace comes last.
 */
#include "vaultformat/vault_check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "vaultformat/attachment_file.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealed_values.h"
#include "vaultformat/sealing.h"
#include "vaultformat/sync_files.h"
#include "vaultformat/vault_reader.h"

namespace zarel::vaultformat {

size_t CheckReport::count(Severity severity) const {
  return static_cast<size_t>(std::count_if(findings.begin(), findings.end(),
                                           [severity](const Finding& finding) { return finding.severity == severity; }));
}

namespace {

// What one check run knows and collects.
class CheckContext {
 public:
  // The folder and the master key are kept as references, so both must outlive the context.
  CheckContext(const VaultFolder& folder, const SecretBytes& masterKey, CheckProgress* progress)
      : folder(folder), masterKey(masterKey), progress_(progress) {}

  const VaultFolder& folder;
  const SecretBytes& masterKey;
  // The vault's id, as "vault.json" gives it ("" when it cannot be read).
  std::string vaultId;
  CheckReport report;
  // Stays empty when the manifest could not be opened. Code that dereferences it must test it
  // first or be reached only from a function that did, as checkEntry is from checkEntries.
  std::optional<LoadedManifest> loaded;

  void error(const std::string& path, const std::string& message) {
    report.findings.push_back({Severity::kError, path, message});
  }
  void warning(const std::string& path, const std::string& message) {
    report.findings.push_back({Severity::kWarning, path, message});
  }
  void advance(std::string_view phase, size_t done, size_t total) {
    if (progress_) progress_->advance(phase, done, total);
  }

  const Json* entryOf(const std::string& id) const {
    if (!loaded) return nullptr;
    const Json& docs = loaded->manifest["docs"];
    const auto found = docs.find(id);
    return found == docs.end() ? nullptr : &*found;
  }

  // The key of a document the manifest lists; nullptr when it has no entry or its key does not open.
  const SecretBytes* documentKey(const std::string& id) {
    if (!loaded) return nullptr;
    // Set up at the first request and reused for the rest of the run. It is built from the
    // manifest's docs as they are at that moment, so the manifest must not change afterwards.
    if (!keys_) keys_.emplace(loaded->manifest["docs"], masterKey);
    return keys_->find(id);
  }

  // The file's bytes; a read failure is reported and gives nullopt, as does a missing file.
  std::optional<std::string> read(const std::string& path) {
    try {
      return folder.read(path);
    } catch (const FormatError& failure) {
      // The failure becomes a finding here, so a caller such as checkAttachment can return on
      // nullopt without adding one of its own.
      error(path, failure.what());
      return std::nullopt;
    }
  }

 private:
  CheckProgress* progress_;
  std::optional<DocumentKeys> keys_;
};

// An entry without a file name gives "", which checkEntry reports and checkEntries leaves out of
// its search for duplicates.
std::string entryFile(const Json& entry) { return stringField(entry, "file").value_or(""); }

// --- the manifest and its journal -------------------------------------------------------------

size_t changeCount(const Json& changes) {
  // Adds one for each member of docs, purged and assets, one for each node removed or placed, and
  // one for expandedFolders however much it holds. Two docs, three placed nodes and an
  // expandedFolders field give 2 + 3 + 1 = 6. The type tests are needed because size() of a JSON
  // number or string is 1, which would count a malformed field as a change.
  size_t count = 0;
  for (const char* field : {"docs", "purged", "assets"}) {
    if (changes.contains(field) && changes[field].is_object()) count += changes[field].size();
  }
  if (changes.contains("nodes") && changes["nodes"].is_object()) {
    const Json& nodes = changes["nodes"];
    if (nodes.contains("removed") && nodes["removed"].is_array()) count += nodes["removed"].size();
    if (nodes.contains("placed") && nodes["placed"].is_array()) count += nodes["placed"].size();
  }
  if (changes.contains("expandedFolders")) count += 1;
  return count;
}

// Fills context.loaded, on which the later checks depend. When loading throws, the one error
// recorded here stands for what cannot be checked, and those later checks stay silent instead of
// repeating it.
void checkManifest(CheckContext& context, const std::vector<std::string>& files) {
  try {
    context.loaded = loadManifest(context.folder, context.masterKey);
  } catch (const FormatError& failure) {
    context.error(kManifestFile, std::string("cannot be opened with the master key: ") + failure.what() +
                                     "; no document can be opened without it");
    return;
  }
  const LoadedManifest& loaded = *context.loaded;
  // A folder with neither a manifest nor document files gives no finding, as nothing in it needs a
  // key. One document file is enough to make the missing manifest an error.
  if (!loaded.stored) {
    const bool documents = std::any_of(files.begin(), files.end(),
                                       [](const std::string& path) { return documentIdOfPath(path).has_value(); });
    if (documents) {
      context.error(kManifestFile, "is missing: the document files cannot be opened without the keys it holds");
    }
  } else if (integerField(loaded.raw, "schemaVersion") != kManifestSchemaVersion) {
    context.warning(kManifestFile,
                    "is stored in an older layout; the app upgrades it at the next unlock and keeps the old one in backups");
  }
  switch (loaded.journal) {
    case JournalState::kAbsent:
      break;
    case JournalState::kReplayed:
      // Only a replayed journal is counted. In the other states journalChanges keeps its 0,
      // because the journal's changes are not part of the manifest being checked.
      context.report.journalChanges = changeCount(loaded.replayed);
      break;
    case JournalState::kForOtherManifest:
      context.warning(kJournalFile, "was written for another manifest than manifest.enc; the app ignores it");
      break;
    case JournalState::kUnreadable:
      context.error(kJournalFile, "cannot be opened (" + loaded.journalProblem +
                                      "); the app ignores it, and the changes it holds are lost");
      break;
  }
}

// --- document entries ---------------------------------------------------------------------------

bool isWellFormedRevisionId(const std::string& id) {
  // An id with this prefix is accepted whatever follows it; others need three parts separated by
  // colons, the first made of digits.
  if (id.starts_with("legacy:")) return true;
  const size_t first = id.find(':');
  const size_t second = first == std::string::npos ? first : id.find(':', first + 1);
  // With "12:a:b", first is 2 and second is 4, and the id passes. ":a:b" fails because first is 0,
  // "12::b" because the middle part is empty, and "12:a:" because nothing follows the second
  // colon. "12:a:b:c" passes, since the last part may hold colons itself.
  if (second == std::string::npos || first == 0 || second == first + 1 || second + 1 >= id.size()) return false;
  return std::all_of(id.begin(), id.begin() + static_cast<long>(first), [](char c) { return c >= '0' && c <= '9'; });
}

void checkRevisionFields(CheckContext& context, const std::string& path, const Json& entry) {
  const auto revision = integerField(entry, "revision");
  if (!revision || *revision < 1) context.warning(path, "its entry has no valid revision number");
  const auto synced = integerField(entry, "lastSyncedRevision");
  // A missing lastSyncedRevision is no finding. A synced revision of 7 on an entry at revision 5
  // is reported, while equal numbers pass.
  if (synced && revision && *synced > *revision) {
    context.warning(path, "its entry says a later revision was synced than it has");
  }
  const auto revisionId = stringField(entry, "revisionId");
  if (!revisionId || !isWellFormedRevisionId(*revisionId)) context.warning(path, "its entry has a malformed revision id");
}

// Why the file's content differs from what the entry records, told by the times both carry.
void reportHashMismatch(CheckContext& context, const std::string& id, const std::string& path, const Json& entry,
                        const DocumentRecord& record) {
  // The times decide how grave the mismatch is. An entry at 100 with a file at 200 gives a
  // warning, since the newer content is in the file. An entry at 200 with a file at 100 gives an
  // error, since the newer content is nowhere. Equal times, or one that is missing, cannot tell
  // the two apart and give the plain error about the hash.
  const auto entryTime = numberField(entry, "updatedAt");
  const auto fileTime = numberField(record.meta, "updatedAt");
  // An entry the journal replaced is the journal's record and not that of the stored manifest, so
  // the message names the file the record came from.
  const bool fromJournal = context.loaded->replayed.contains("docs") && context.loaded->replayed["docs"].contains(id);
  const std::string recorder = fromJournal ? "manifest.journal" : "the manifest";
  if (entryTime && fileTime && *fileTime > *entryTime) {
    context.warning(path, "holds a later revision than " + recorder +
                              " records (a save was cut short); the app keeps the file's content");
  } else if (entryTime && fileTime && *fileTime < *entryTime) {
    context.error(path, recorder + " records a later revision of this document than its file holds: that change is not in the vault");
  } else {
    context.error(path, "holds other content than " + recorder + " records (the content hash differs)");
  }
}

void checkSealedValues(CheckContext& context, const std::string& id, const std::string& path, Json& document) {
  forEachSealedValue(document, [&](SealedValue& value) {
    if (value.pending) {
      // A waiting value in clear does not end the check of this sealed value: it may carry
      // ciphertext as well, and that is still opened below.
      const auto pending = stringField(*value.pending, "pendingValue");
      if (pending && !pending->empty()) {
        context.warning(path, "the " + value.description +
                                  " holds a value in clear that waits to be sealed (the app seals it when the card is shown)");
      }
    }
    if (!value.hasCiphertext()) return;
    // A sealed value may name the document whose key it was sealed under. Without such a name it
    // belongs to the document that holds it.
    const std::string owner = value.documentId.value_or(id);
    const SecretBytes* key = context.documentKey(owner);
    if (!key) {
      context.error(path, "the " + value.description + " is sealed under document " + owner +
                              ", whose key this vault does not have");
      return;
    }
    try {
      // What opens is not kept; that it opens is the result. The count comes after the call, so a
      // value that throws is not counted, and because the exception is caught inside the callback
      // the walk goes on to the next value.
      openSealedValue(value, *key);
      context.report.sealedValues += 1;
    } catch (const FormatError& failure) {
      context.error(path, "the " + value.description + " cannot be opened: " + failure.what());
    }
  });
}

void checkAttachmentReferences(CheckContext& context, const std::string& path, const Json& document) {
  const Json& assets = context.loaded->manifest["assets"];
  // Looks only at whether the manifest lists the attachment. Whether a listed attachment has its
  // file is left to checkListedAttachments, so a lost file is not reported again for the images
  // that name it.
  for (const std::string& attachment : attachmentsNamedBy(document)) {
    if (!assets.contains(attachment)) {
      context.error(path, "an image names attachment " + attachment + ", which the vault does not have");
    }
  }
}

// Follows one manifest entry to its document: the shape of the entry, the path it names, its key,
// its file, and then the content. A step that fails returns when the next ones need its result,
// while a mere disagreement is recorded and the check goes on.
void checkEntry(CheckContext& context, const std::string& id, const Json& entry) {
  if (!entry.is_object()) {
    context.error(documentFilePath(id), "the manifest entry of document " + id + " is not a record");
    return;
  }
  std::string path = entryFile(entry);
  if (path.empty()) {
    context.error(documentFilePath(id), "the manifest entry of document " + id + " names no file");
    return;
  }
  // A path that is no document path gives nullopt, which also differs from the id. Such an entry
  // is stopped here, before the path it names is read.
  if (documentIdOfPath(path) != id) {
    context.error(path, "the manifest entry of document " + id + " names a file that is not this document's");
    return;
  }
  const bool deleted = trueField(entry, "deleted");
  // Both sides are booleans, so this catches a deleted document outside the trash as well as a
  // live one inside it. The file named by the entry is still opened afterwards.
  if (deleted != path.starts_with("trash/")) {
    context.warning(path, deleted ? "the entry says the document is in the trash, but its file is not there"
                                  : "the entry says the document is not in the trash, but its file is there");
  }
  checkRevisionFields(context, path, entry);
  const SecretBytes* key = context.documentKey(id);
  if (!key) {
    try {
      // documentKey gives nullptr without a reason. Unwrapping the key once more here raises the
      // exception whose text goes into the finding.
      unwrapDocumentKey(entry, context.masterKey);
    } catch (const FormatError& failure) {
      context.error(path, std::string("its document key cannot be opened with the master key: ") + failure.what());
    }
    return;
  }
  std::optional<std::string> sealed = context.read(path);
  if (!sealed) {
    // A document has two possible places, so the one looked at next is the counterpart: the trash
    // path for a file expected among the documents, and the other way round.
    const std::string other = path.starts_with("trash/") ? documentFilePath(id) : trashFilePath(id);
    std::optional<std::string> moved = context.read(other);
    if (!moved) {
      context.error(path, "is missing: the manifest lists document " + id + " but its file is not in the vault");
      return;
    }
    context.warning(path, "is missing, but the document's file is at " + other +
                              " (a move cut short); the app follows it there");
    // From here on path is where the file was really found. Later findings name that place, and
    // the trash count below follows it instead of the entry.
    path = other;
    sealed = std::move(moved);
  }
  DocumentRecord record;
  try {
    record = openDocument(*sealed, *key);
  } catch (const FormatError& failure) {
    context.error(path, std::string("cannot be opened with its document key: ") + failure.what());
    return;
  }
  if (!record.versionKnown) context.warning(path, "the document record is not of version 1");
  if (!record.contentIsText) context.warning(path, "the document record holds no content text (it opens empty)");
  const std::string hash = stringField(entry, "contentHash").value_or("");
  // An entry without a recorded hash has nothing to compare with, so its content is accepted as it
  // is.
  if (!hash.empty() && !contentHashMatches(hash, record.content)) reportHashMismatch(context, id, path, entry, record);
  // The last argument turns exceptions off: content that is not JSON comes back as a discarded
  // value instead of throwing. Such content, or JSON that is not an object, skips the two checks
  // below without a finding.
  Json document = Json::parse(record.content.begin(), record.content.end(), nullptr, false);
  if (!document.is_discarded() && document.is_object()) {
    checkSealedValues(context, id, path, document);
    checkAttachmentReferences(context, path, document);
  }
  // Counts documents that could be opened, including those with findings about their hash or their
  // sealed values. Documents in the trash are part of this number and are counted again on their
  // own.
  context.report.documents += 1;
  if (path.starts_with("trash/")) context.report.documentsInTrash += 1;
}

void checkEntries(CheckContext& context) {
  if (!context.loaded) return;
  const Json& docs = context.loaded->manifest["docs"];
  std::set<std::string> files;
  size_t done = 0;
  for (const auto& [id, entry] : docs.items()) {
    const std::string file = entryFile(entry);
    // insert gives false for a path that is already in the set, so the finding comes with the
    // second entry that names it. Both entries are still checked, and since a path carries one
    // document id, at least one of them also fails the id comparison in checkEntry.
    if (!file.empty() && !files.insert(file).second) {
      context.error(file, "is named by two manifest entries");
    }
    checkEntry(context, id, entry);
    context.advance("documents", ++done, docs.size());
  }
}

// --- the tree -------------------------------------------------------------------------------------

void checkTree(CheckContext& context) {
  if (!context.loaded) return;
  const Json& manifest = context.loaded->manifest;
  std::map<std::string, std::string> types;
  const Json& nodes = manifest["nodes"];
  // The tree is walked twice, because a node may stand in the list before its parent. This first
  // pass collects the type of each node by id, and the second looks the parents up in it.
  for (const Json& node : nodes) {
    const auto id = stringField(node, "id");
    if (!id) {
      context.warning(kManifestFile, "the tree holds a node without an id");
      continue;
    }
    const std::string type = stringField(node, "type").value_or("");
    if (type != "file" && type != "folder") context.warning(kManifestFile, "tree node " + *id + " is neither a file nor a folder");
    // emplace keeps the first type when an id occurs twice, so both nodes are judged by the first
    // one in the second pass.
    if (!types.emplace(*id, type).second) context.warning(kManifestFile, "the tree holds node " + *id + " twice");
  }
  for (const Json& node : nodes) {
    const auto id = stringField(node, "id");
    if (!id) continue;
    const auto parent = stringField(node, "parentId");
    // A node without a parentId passes, as it sits at the top of the tree. With one, the parent
    // must exist and be a folder; a parent that is a file is reported just like one that is
    // absent.
    if (const auto found = parent ? types.find(*parent) : types.end(); parent && (found == types.end() || found->second != "folder")) {
      context.warning(kManifestFile, "tree node " + *id + " sits in " + *parent + ", which is not a folder of the tree");
    }
    // at cannot throw here: the first pass stored the type of every node that has an id.
    if (types.at(*id) == "file" && !manifest["docs"].contains(*id)) {
      context.warning(kManifestFile, "the tree shows document " + *id + ", which the manifest does not list (it opens empty)");
    }
  }
  for (const auto& [id, entry] : manifest["docs"].items()) {
    if (types.find(id) == types.end()) {
      context.warning(entryFile(entry), "document " + id + " is in no folder of the tree, so the app does not show it");
    }
  }
}

// --- the files of the folder ------------------------------------------------------------------------

using FileCheck = std::function<void(CheckContext&, const std::string& path)>;

// One kind of file the vault folder may hold. A new kind of sealed file is
// one more entry: how its paths look and how to open and check it.
struct FileKind {
  // Tried in the order of the table, and the first kind that matches takes the file. The check may
  // therefore rely on it, as checkRevisionCopy does when it dereferences the document id without a
  // test.
  std::function<bool(const std::string& path)> matches;
  // nullptr for files that are checked as part of the manifest or the workspace.
  FileCheck check;
};

// Looks for the marker anywhere in the path, so it also matches files that would otherwise belong
// to another kind.
bool isTemporary(const std::string& path) { return path.find(".tmp.") != std::string::npos; }

std::optional<std::string> revisionCopyDocument(const std::string& path) {
  // "versions/docs/<document id>/<revision>.enc": in a copy of the bucket.
  constexpr std::string_view prefix = "versions/docs/";
  if (!path.starts_with(prefix) || !path.ends_with(".enc")) return std::nullopt;
  // For "versions/docs/a/5.enc" this leaves "a/5.enc", with the slash at 1 and "a" as the document
  // id. "versions/docs/a.enc" is refused for having no slash, and "versions/docs/a/b/5.enc" for
  // having two.
  const std::string rest = path.substr(prefix.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos || slash == 0 || rest.find('/', slash + 1) != std::string::npos) return std::nullopt;
  return rest.substr(0, slash);
}

// Only looks for files without an entry. The content of a listed document is opened by checkEntry,
// which starts from the entry and not from the file.
void checkListedDocumentFile(CheckContext& context, const std::string& path) {
  if (!context.loaded) return;
  const std::string id = *documentIdOfPath(path);
  const Json* entry = context.entryOf(id);
  if (!entry) {
    context.warning(path, "is listed by no manifest entry (left by a creation or purge cut short); without its key it cannot be opened, and the app ignores it");
  }
}

void checkManifestBackup(CheckContext& context, const std::string& path) {
  const auto sealed = context.read(path);
  if (!sealed) return;
  try {
    openManifest(*sealed, context.masterKey);
    context.report.manifestBackups += 1;
  } catch (const FormatError& failure) {
    context.error(path, std::string("this manifest backup cannot be opened with the master key: ") + failure.what());
  }
}

void checkRevisionCopy(CheckContext& context, const std::string& path) {
  const std::string id = *revisionCopyDocument(path);
  // Without the manifest there is no document key to try, and checkManifest has already reported
  // why, so the copies are passed over in silence.
  if (!context.loaded) return;
  const SecretBytes* key = context.documentKey(id);
  if (!key) {
    context.warning(path, "is a revision copy of document " + id + ", which the manifest does not list");
    return;
  }
  const auto sealed = context.read(path);
  if (!sealed) return;
  try {
    openDocument(*sealed, *key);
    // Counted after the copy has opened. One that does not open is a warning and not an error,
    // since the document's current content is in its own file.
    context.report.revisionCopies += 1;
  } catch (const FormatError& failure) {
    context.warning(path, std::string("this revision copy cannot be opened with the document's key: ") + failure.what());
  }
}

// What is lost when one of sync's files cannot be opened.
const char* lossOf(SyncFileKind kind) {
  switch (kind) {
    case SyncFileKind::kLedger:
      return "the app sets it aside and learns what it held from the bucket again";
    case SyncFileKind::kConflicts:
      return "the open conflicts and the versions resolutions dropped that it keeps are lost";
    case SyncFileKind::kDeviceRecord:
      return "what that device published of the tree, its purges and its workspace changes cannot be read";
  }
  return "";
}

void checkSyncFile(CheckContext& context, const std::string& path) {
  const SyncFile file = *syncFileOfPath(path);
  const auto sealed = context.read(path);
  if (!sealed) return;
  Json value;
  try {
    value = openSyncFile(file.kind, *sealed, context.masterKey);
  } catch (const FormatError& failure) {
    const std::string message = std::string("cannot be opened with the master key (") + failure.what() + "): " + lossOf(file.kind);
    // A lost ledger can be learned again from the bucket, so it is a warning. What the other two
    // kinds held cannot be had back that way, which makes them errors.
    if (file.kind == SyncFileKind::kLedger) context.warning(path, message);
    else context.error(path, message);
    return;
  }
  context.report.syncFiles += 1;
  // A missing version differs from 1 too and is reported the same way. The check goes on in both
  // cases and reads the fields it knows.
  if (integerField(value, "version") != 1) context.warning(path, "is of a version this tool does not know");
  if (file.kind == SyncFileKind::kDeviceRecord) {
    if (stringField(value, "deviceId") != file.deviceId) context.warning(path, "names another device than its file name");
    // Device records end here, so the vault id below is compared for ledgers and conflict stores
    // only.
    return;
  }
  // Skipped when the vault's own id is unknown, as otherwise each of these files would seem to
  // belong to another vault. A file that names no vault id counts as not matching.
  if (!context.vaultId.empty() && stringField(value, "vaultId") != context.vaultId) {
    context.warning(path, "belongs to another vault; the app does not use it");
  }
  if (file.kind == SyncFileKind::kConflicts) {
    for (const char* list : {"conflicts", "dropped"}) {
      if (value.contains(list) && !value[list].is_array()) context.warning(path, std::string("its ") + list + " is not a list");
    }
    // The sizes are added up over the conflict stores of several devices: 2 open conflicts in one
    // and 3 in another give 5. A field that is not a list was reported above and adds nothing.
    if (value.contains("conflicts") && value["conflicts"].is_array()) context.report.openConflicts += value["conflicts"].size();
    if (value.contains("dropped") && value["dropped"].is_array()) context.report.droppedVersions += value["dropped"].size();
  }
}

void checkAttachment(CheckContext& context, const std::string& path) {
  const auto file = context.read(path);
  if (!file) return;
  const std::string id = *attachmentIdOfPath(path);
  Attachment attachment;
  try {
    // The id comes from the file name and is handed to the opening, so name and content are
    // checked together with the master key, without the manifest. That is why this runs before the
    // test for a loaded manifest.
    attachment = openAttachment(id, *file, context.masterKey);
    context.report.attachments += 1;
  } catch (const FormatError& failure) {
    context.error(path, std::string("this attachment cannot be opened: ") + failure.what());
    return;
  }
  if (!context.loaded) return;
  const Json& assets = context.loaded->manifest["assets"];
  const auto entry = assets.find(id);
  // Being listed takes both an entry under this id and that entry naming this very path. An entry
  // that points to another file leaves this one unlisted.
  if (entry == assets.end() || stringField(*entry, "file") != path) {
    context.warning(path, "is an attachment the manifest does not list (its creation was cut short); no document can show it");
    return;
  }
  const auto size = numberField(*entry, "size");
  // A missing type counts as different, but a missing size is accepted. The content's size is
  // converted to double because the recorded one is read as a JSON number.
  if (stringField(*entry, "type") != attachment.type || (size && *size != static_cast<double>(attachment.content.size()))) {
    context.warning(path, "its manifest entry gives another type or size than the file holds");
  }
}

// Every attachment the manifest lists has its file.
void checkListedAttachments(CheckContext& context, const VaultFolder::Listing& listing) {
  // The opposite direction of checkAttachment, which starts from the files and so cannot notice
  // one that is gone.
  if (!context.loaded) return;
  const std::set<std::string> files(listing.files.begin(), listing.files.end());
  for (const auto& [id, entry] : context.loaded->manifest["assets"].items()) {
    const auto file = stringField(entry, "file");
    // Entries whose file is not the attachment path of their own id are left out, so assets of the
    // older kind that checkAsset handles are not reported here.
    if (file && attachmentIdOfPath(*file) == id && !files.contains(*file)) {
      context.error(*file, "is missing: the manifest lists attachment " + id + " but its file is not in the vault");
    }
  }
}

void checkAsset(CheckContext& context, const std::string& path) {
  if (!context.loaded) return;
  const Json& assets = context.loaded->manifest["assets"];
  const bool listed = std::any_of(assets.begin(), assets.end(),
                                  [&path](const Json& asset) { return stringField(asset, "file") == path; });
  if (!listed) context.warning(path, "is an asset the manifest does not list");
}

// The table is built at the first call and then shared. Its order matters, as the first match
// wins: "assets/x.tmp.1" is both a temporary file and a path under "assets/", and the first entry
// claims it. A new kind has to stand before a broader one that would match its paths too.
const std::vector<FileKind>& fileKinds() {
  static const std::vector<FileKind> kinds{
      {[](const std::string& path) { return isTemporary(path); },
       [](CheckContext& context, const std::string& path) {
         context.warning(path, "is a temporary file left by a write that was cut short; it can be deleted");
       }},
      {[](const std::string& path) {
         // Known by name so that they are not taken for strangers, but not checked from here:
         // checkManifest covers the manifest and its journal, and checkWorkspace the two workspace
         // files.
         return path == kConfigFile || path == kManifestFile || path == kJournalFile || path == kWorkspaceMetaFile ||
                path == kWorkspaceDataFile;
       },
       nullptr},
      {[](const std::string& path) { return documentIdOfPath(path).has_value(); }, checkListedDocumentFile},
      {[](const std::string& path) {
         // "backups/" is 8 characters long, so the search for another slash starts right behind it
         // and refuses files in subfolders. Those then fall through to the warning about unknown
         // files in a folder of the vault.
         return path.starts_with("backups/manifest-v1-") && path.ends_with(".enc") && path.find('/', 8) == std::string::npos;
       },
       checkManifestBackup},
      {[](const std::string& path) { return revisionCopyDocument(path).has_value(); }, checkRevisionCopy},
      {[](const std::string& path) { return isSetAsideLedger(path); },
       [](CheckContext& context, const std::string& path) {
         context.warning(path, "is a sync ledger the app could not open and set aside; it can be deleted");
       }},
      {[](const std::string& path) { return syncFileOfPath(path).has_value(); }, checkSyncFile},
      {[](const std::string& path) { return attachmentIdOfPath(path).has_value(); }, checkAttachment},
      {[](const std::string& path) { return path.starts_with("assets/"); }, checkAsset},
      {[](const std::string& path) { return path.starts_with("locks/"); }, nullptr},
      {[](const std::string& path) { return path.starts_with(".restore-tmp/"); },
       [](CheckContext& context, const std::string& path) {
         context.warning(path, "belongs to a restore that was cut short; it can be deleted");
       }},
  };
  return kinds;
}

// Folders the vault owns: a file there that is of no known kind is reported.
bool inVaultFolder(const std::string& path) {
  for (const std::string_view folder : {"docs/", "trash/", "dev-workspace/", "backups/", "versions/", "sync/", "devices/"}) {
    if (path.starts_with(folder)) return true;
  }
  return false;
}

void checkFiles(CheckContext& context, const VaultFolder::Listing& listing) {
  for (const std::string& path : listing.others) {
    // Entries that are not regular files are reported where the vault expects files of its own.
    // Elsewhere in the folder they are passed over.
    if (inVaultFolder(path) || path == kManifestFile || path == kJournalFile) {
      context.error(path, "is not a regular file (a link or a device); the app cannot read it");
    }
  }
  size_t done = 0;
  for (const std::string& path : listing.files) {
    const auto& kinds = fileKinds();
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [&path](const FileKind& k) { return k.matches(path); });
    // A file of no known kind is reported only inside the vault's own folders. A stray "notes.txt"
    // at the top of the folder gives no finding.
    if (kind == kinds.end()) {
      if (inVaultFolder(path)) context.warning(path, "is not a file of the vault (the app ignores it)");
    } else if (kind->check) {
      kind->check(context, path);
    }
    // Counts files without a check as well, so the progress ends at the number of files listed.
    context.advance("files", ++done, listing.files.size());
  }
}

// --- the workspace ------------------------------------------------------------------------------------

std::set<std::string> projectIds(const Json& projects) {
  // A set, so that the order of the projects and repeated ids make no difference when the summary
  // is compared with the workspace. Something that is not a list gives an empty set.
  std::set<std::string> ids;
  if (!projects.is_array()) return ids;
  for (const Json& project : projects) {
    if (const auto id = stringField(project, "id")) ids.insert(*id);
  }
  return ids;
}

void checkWorkspaceData(CheckContext& context, const Json& data, const std::optional<Json>& meta) {
  const std::string path = kWorkspaceDataFile;
  if (!data.is_object()) {
    context.error(path, "the decrypted workspace is not a record; the app reads it as empty");
    return;
  }
  const auto schema = integerField(data, "schemaVersion");
  // A missing schemaVersion is treated like an old one. Version 2 gives this warning, 3 gives
  // none, and 4 gives the next one; in each case the remaining checks still run.
  if (!schema || *schema < 3) context.warning(path, "the workspace is stored in an older layout; the app upgrades it when it opens it");
  if (schema && *schema > 3) context.warning(path, "the workspace is stored in a newer layout than this tool knows");
  for (const char* list : {"projects", "personalItems", "projectDocumentLinks", "customTemplates"}) {
    if (data.contains(list) && !data[list].is_array()) context.warning(path, std::string("the workspace's ") + list + " is not a list");
  }
  // The default stands in only when the field is absent. A field of the wrong type comes through
  // as it is, and projectIds turns it into an empty set.
  const std::set<std::string> projects = projectIds(data.value("projects", Json::array()));
  if (const auto items = data.find("projectItems"); items != data.end() && items->is_object()) {
    for (const auto& [projectId, list] : items->items()) {
      // An empty list under an unknown project is not reported, because dropping it loses nothing.
      if (!projects.contains(projectId) && list.is_array() && !list.empty()) {
        context.warning(path, "the workspace holds items of project " + projectId + ", which does not exist; the app drops them");
      }
    }
  }
  if (context.loaded) {
    if (const auto links = data.find("projectDocumentLinks"); links != data.end() && links->is_array()) {
      for (const Json& link : *links) {
        const auto document = stringField(link, "documentId");
        if (document && !context.loaded->manifest["docs"].contains(*document)) {
          context.warning(path, "a project links document " + *document + ", which the manifest does not list");
        }
      }
    }
  }
  // Compares the ids alone, so a project that differs in another field is not noticed. Without a
  // readable summary there is nothing to compare.
  if (meta && meta->is_object() && projectIds(meta->value("projects", Json::array())) != projects) {
    context.warning(kWorkspaceMetaFile, "lists other projects than the workspace holds; the app rewrites it at the next change");
  }
}

void checkWorkspace(CheckContext& context) {
  std::optional<Json> meta;
  if (const auto text = context.read(kWorkspaceMetaFile)) {
    try {
      meta = parseJson(*text, "The project summary");
    } catch (const FormatError& failure) {
      // meta stays empty after this, which also turns off the comparison of projects in
      // checkWorkspaceData.
      context.warning(kWorkspaceMetaFile, std::string(failure.what()) + "; the app rebuilds it from the workspace");
    }
  }
  const auto text = context.read(kWorkspaceDataFile);
  if (!text) {
    // When neither file exists the vault simply has no workspace, and nothing is reported.
    if (meta) context.warning(kWorkspaceDataFile, "is missing while the project summary exists: the workspace reads as empty");
    return;
  }
  try {
    checkWorkspaceData(context, openWorkspaceData(*text, context.masterKey), meta);
    // Set once the workspace has been opened, whatever findings its content gave. An exception
    // from the opening skips this line, and the report keeps false.
    context.report.workspace = true;
  } catch (const FormatError& failure) {
    context.error(kWorkspaceDataFile,
                  std::string("cannot be opened: ") + failure.what() + "; the app shows an empty workspace");
  }
}

}  // namespace

CheckReport checkVault(const VaultFolder& folder, const SecretBytes& masterKey, CheckProgress* progress) {
  CheckContext context(folder, masterKey, progress);
  try {
    context.vaultId = readVaultConfig(folder).vaultId;
  } catch (const FormatError&) {
    // A check needs the master key, so the configuration was read before; without it no file is said to be another vault's.
  }
  VaultFolder::Listing listing;
  try {
    listing = folder.list();
  } catch (const FormatError& failure) {
    // The listing stays empty, but the run goes on: the manifest, the documents it lists and the
    // workspace are opened by their own paths and do not need it.
    context.error(".", failure.what());
  }
  checkManifest(context, listing.files);
  checkEntries(context);
  checkTree(context);
  checkFiles(context, listing);
  checkListedAttachments(context, listing);
  checkWorkspace(context);
  // The report is a member of a local object, which a return statement would copy; the explicit
  // move hands over the findings instead.
  return std::move(context.report);
}

}  // namespace zarel::vaultformat
