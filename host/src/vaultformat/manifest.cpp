/*
 * Opens the vault's manifest and its journal, and replays the journal's changes on the manifest.
 * Sealed bytes are decrypted, parsed and checked for their version before they are handed out.
 * manifestVersionOf names a stored manifest, changesToReplay uses that name to pick the matching
 * set of changes from a journal, and applyChanges writes that set into the manifest. Changes to
 * the tree go through applyNodeChanges, which rebuilds the node order in a linked list so that
 * whole runs move at once.
 */
#include "vaultformat/manifest.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

namespace {

Json openSealedJson(std::string_view sealed, const SecretBytes& key, const std::string& what) {
  const SecretBytes plaintext = openSealedBytes(sealed, key);
  return parseJson(plaintext.view(), what);
}

// The version as JSON text for the error message; a missing one gives "undefined", JavaScript's
// word for it.
std::string versionText(const Json& value) {
  if (value.is_object() && value.contains("version")) return value["version"].dump();
  return "undefined";
}

// Fills in missing or unusable fields and leaves the others as they are. revision is settled first
// because revisionId is built from it: entry "x" without either gets revision 1 and then
// "legacy:x:1".
void completeEntry(const std::string& id, Json& entry, const std::string& deviceId) {
  const auto revision = numberField(entry, "revision");
  if (!revision || !(*revision >= 1)) entry["revision"] = 1;
  const auto synced = numberField(entry, "lastSyncedRevision");
  if (!synced || !(*synced >= 0)) entry["lastSyncedRevision"] = 0;
  const auto revisionId = stringField(entry, "revisionId");
  if (!revisionId || revisionId->empty()) entry["revisionId"] = "legacy:" + id + ":" + entry["revision"].dump();
  if (!stringField(entry, "contentHash")) entry["contentHash"] = "";
  const auto writer = stringField(entry, "lastWriterDeviceId");
  if (!writer || writer->empty()) entry["lastWriterDeviceId"] = deviceId;
}

}  // namespace

Json openManifest(std::string_view sealed, const SecretBytes& masterKey) {
  Json manifest = openSealedJson(sealed, masterKey, "The decrypted manifest");
  // integerField gives nullopt for a missing or non-numeric version, which differs from the
  // expected number too.
  if (!manifest.is_object() || integerField(manifest, "version") != kManifestVersion) {
    throw FormatError("Unsupported manifest version: " + versionText(manifest));
  }
  return manifest;
}

Json normalizeManifest(const Json& raw) {
  const Json empty = Json::object();
  // A value that is not an object is read as an empty one, so the result still has its fields,
  // with defaults.
  const Json& record = raw.is_object() ? raw : empty;
  const std::string deviceId = stringField(record, "deviceId").value_or("");
  Json docs = Json::object();
  if (const auto found = record.find("docs"); found != record.end() && found->is_object()) {
    for (const auto& [id, entry] : found->items()) {
      if (!entry.is_object()) continue;
      // Completed in a copy, since `raw` stays untouched; fields that completeEntry does not know
      // stay in it.
      Json completed = entry;
      completeEntry(id, completed, deviceId);
      docs[id] = std::move(completed);
    }
  }
  const auto listOf = [&record](const char* name) {
    const auto found = record.find(name);
    return found != record.end() && found->is_array() ? *found : Json::array();
  };
  const auto assets = record.find("assets");
  return Json{{"version", kManifestVersion},
              {"schemaVersion", kManifestSchemaVersion},
              {"deviceId", deviceId},
              {"nodes", listOf("nodes")},
              {"expandedFolders", listOf("expandedFolders")},
              {"docs", std::move(docs)},
              {"assets", assets != record.end() && assets->is_object() ? *assets : Json::object()}};
}

Json emptyManifest() { return normalizeManifest(Json::object()); }

std::string documentFilePath(std::string_view id) { return "docs/d_" + std::string(id) + ".enc"; }
std::string trashFilePath(std::string_view id) { return "trash/d_" + std::string(id) + ".enc"; }

std::optional<std::string> documentIdOfPath(std::string_view path) {
  for (const std::string_view folder : {"docs/d_", "trash/d_"}) {
    // 4 is the length of ".enc". "docs/d_x.enc" has 7 + 1 + 4 = 12 characters, one more than the
    // 11 an empty id would give.
    if (path.starts_with(folder) && path.ends_with(".enc") && path.size() > folder.size() + 4) {
      const std::string_view id = path.substr(folder.size(), path.size() - folder.size() - 4);
      if (id.find('/') == std::string_view::npos) return std::string(id);
    }
  }
  return std::nullopt;
}

JournalRecord openJournal(std::string_view sealed, const SecretBytes& masterKey) {
  const SecretBytes key = deriveSubKey(masterKey, kJournalKeyContext);
  return parseJournal(openSealedJson(sealed, key, "The decrypted journal"));
}

JournalRecord parseJournal(const Json& value) {
  const auto base = stringField(value, "base");
  // The order matters: contains() comes before value["changes"], because reading a missing key
  // from a const value is undefined in this library.
  if (integerField(value, "version") != 1 || !base || !value.contains("changes") || !value["changes"].is_object()) {
    throw FormatError("The journal is not a journal of this version");
  }
  JournalRecord record{*base, value["changes"], std::nullopt, Json::object()};
  if (const auto next = value.find("next"); next != value.end() && next->is_object()) {
    const auto nextBase = stringField(*next, "base");
    // An incomplete `next` is ignored and does not make the journal fail.
    if (nextBase && next->contains("changes") && (*next)["changes"].is_object()) {
      record.nextBase = *nextBase;
      record.nextChanges = (*next)["changes"];
    }
  }
  return record;
}

std::string manifestVersionOf(const std::optional<std::string>& sealed) {
  return sealed ? sealedNonceHex(*sealed) : kNoManifest;
}

// The pointer leads into `record`, which must outlive it. An unset nextBase equals no version.
const Json* changesToReplay(const JournalRecord& record, const std::string& version) {
  if (record.base == version) return &record.changes;
  if (record.nextBase == version) return &record.nextChanges;
  return nullptr;
}

// `manifest` must be an object. A part that is missing from `changes` or has the wrong type leaves
// its counterpart alone, except that `docs` is made an object in either case.
void applyChanges(Json& manifest, const Json& changes) {
  Json& docs = manifest["docs"];
  if (!docs.is_object()) docs = Json::object();
  // Purged entries go before changed ones are written, so an id that stands in both ends up with
  // its new entry.
  if (const auto purged = changes.find("purged"); purged != changes.end() && purged->is_object()) {
    for (const auto& [id, file] : purged->items()) docs.erase(id);
  }
  if (const auto changed = changes.find("docs"); changed != changes.end() && changed->is_object()) {
    // The recorded entry replaces the stored one as a whole; fields are not merged.
    for (const auto& [id, entry] : changed->items()) docs[id] = entry;
  }
  if (const auto assets = changes.find("assets"); assets != changes.end() && assets->is_object()) {
    Json& stored = manifest["assets"];
    if (!stored.is_object()) stored = Json::object();
    for (const auto& [id, entry] : assets->items()) stored[id] = entry;
  }
  if (const auto nodes = changes.find("nodes"); nodes != changes.end() && nodes->is_object()) {
    // A manifest without nodes gives null here, which applyNodeChanges reads as an empty list.
    manifest["nodes"] = applyNodeChanges(manifest["nodes"], *nodes);
  }
  if (const auto expanded = changes.find("expandedFolders"); expanded != changes.end() && expanded->is_array()) {
    manifest["expandedFolders"] = *expanded;
  }
}

namespace {

// A node without a string id gets the empty id, so several such nodes count as one.
std::string nodeId(const Json& node) { return stringField(node, "id").value_or(""); }

// A doubly linked list of node ids with a head marker (index 0), in which
// every move is a splice.
class NodeList {
 public:
  // The head starts linked to itself, so an empty list has 0 as its first and its last.
  NodeList() : next_{0}, previous_{0} {}

  // Gives an id its index on first use. A new index has no place in the list until splice puts it
  // there.
  size_t indexOf(const std::string& id) {
    const auto [found, added] = index_.try_emplace(id, next_.size());
    if (added) {
      next_.push_back(kUnset);
      previous_.push_back(kUnset);
      ids_.push_back(id);
    }
    return found->second;
  }
  size_t last() const { return at(previous_, 0); }
  size_t after(size_t i) const { return at(next_, i); }

  // Puts the run from `first` to `lastOfRun` right behind `after`. Links inside the run are not
  // touched, so a long run costs the same four writes as a single node. The run must be outside
  // the list: a new node, or one that was cut.
  void splice(size_t first, size_t lastOfRun, size_t after) {
    const size_t following = at(next_, after);
    next_[after] = first;
    previous_[first] = after;
    next_[lastOfRun] = following;
    previous_[following] = lastOfRun;
  }
  // Closes the gap around the run. The run's own outer links stay stale until the splice that has
  // to follow.
  void cut(size_t first, size_t lastOfRun) {
    const size_t before = at(previous_, first);
    const size_t following = at(next_, lastOfRun);
    next_[before] = following;
    previous_[following] = before;
  }
  // The head has no id, so index 1 stands at position 0; `i` must not be 0.
  const std::string& idAt(size_t i) const { return ids_[i - 1]; }

 private:
  static constexpr size_t kUnset = static_cast<size_t>(-1);
  // A link never set leads to the head, as a missing map entry does in the app.
  static size_t at(const std::vector<size_t>& links, size_t i) { return links[i] == kUnset ? 0 : links[i]; }

  std::unordered_map<std::string, size_t> index_;
  std::vector<size_t> next_;
  std::vector<size_t> previous_;
  std::vector<std::string> ids_;
};

}  // namespace

// Builds the list from the nodes that stay, then carries out the placements in order, each on the
// list the earlier ones left. Take A B C D with B placed after null and D after A: B moves to the
// front with C behind it, the run stopping at D, and the result is B C A D.
Json applyNodeChanges(const Json& nodes, const Json& changes) {
  std::unordered_set<std::string> gone;
  if (const auto removed = changes.find("removed"); removed != changes.end() && removed->is_array()) {
    for (const Json& id : *removed) {
      if (id.is_string()) gone.insert(id.get<std::string>());
    }
  }
  const Json noPlacements = Json::array();
  const auto placedField = changes.find("placed");
  const Json& placed = placedField != changes.end() && placedField->is_array() ? *placedField : noPlacements;
  // Collected before the first move, because a run must stop at a node that has a placement of its
  // own.
  std::unordered_set<std::string> placedIds;
  for (const Json& placement : placed) {
    if (placement.is_object() && placement.contains("node")) placedIds.insert(nodeId(placement["node"]));
  }

  NodeList list;
  std::unordered_map<std::string, Json> byId;
  for (const Json& node : nodes.is_array() ? nodes : Json::array()) {
    const std::string id = nodeId(node);
    // Of nodes with the same id the first one stays.
    if (gone.contains(id) || byId.contains(id)) continue;
    byId.emplace(id, node);
    const size_t i = list.indexOf(id);
    list.splice(i, i, list.last());
  }
  for (const Json& placement : placed) {
    if (!placement.is_object() || !placement.contains("node")) continue;
    const Json& node = placement["node"];
    const std::string id = nodeId(node);
    const size_t first = list.indexOf(id);
    size_t lastOfRun = first;
    std::unordered_set<size_t> moving{first};
    // A node that is new, or was removed above, has no run and nothing to cut.
    if (byId.contains(id)) {
      for (size_t i = list.after(lastOfRun); i != 0 && !placedIds.contains(list.idAt(i)); i = list.after(i)) {
        lastOfRun = i;
        moving.insert(i);
      }
      list.cut(first, lastOfRun);
    }
    byId.insert_or_assign(id, node);
    // After null: first in the list; after a node not there (or moving with it): last.
    const auto after = placement.find("after");
    // Read after the cut, so this is the last of the nodes that are not moving.
    size_t anchor = list.last();
    if (after != placement.end() && after->is_null()) {
      anchor = 0;
    } else if (after != placement.end() && after->is_string() && byId.contains(after->get<std::string>())) {
      // The byId check comes first because indexOf would give an unknown id an index without a
      // place in the list.
      const size_t afterIndex = list.indexOf(after->get<std::string>());
      if (!moving.contains(afterIndex)) anchor = afterIndex;
    }
    list.splice(first, lastOfRun, anchor);
  }
  Json result = Json::array();
  // The links form a ring, so the walk ends when it comes back to the head.
  for (size_t i = list.after(0); i != 0; i = list.after(i)) result.push_back(byId.at(list.idAt(i)));
  return result;
}

}  // namespace zarel::vaultformat
