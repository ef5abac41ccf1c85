/*
 * Keeps settings as key and value pairs in one JSON file. Nothing is cached: each read loads and
 * parses the file, and each change loads all entries, alters one and writes the whole file back
 * through writeAtomic. The vault's root path is an ordinary entry under kVaultPathKey.
 */
#include "store/key_value_store.h"

#include "main/bounded_json.h"
#include "main/command_error.h"
#include "vault/atomic_write.h"
#include "vault/read_file.h"

namespace zarel {

namespace fs = std::filesystem;
using nlohmann::json;

// Only stores the resolver; the directory is looked up again at each load and save.
KeyValueStore::KeyValueStore(DirectoryResolver resolveDirectory)
    : resolveDirectory_(std::move(resolveDirectory)) {}

namespace {

// {"entries": {key: value}} holds values as deep as a command may send.
constexpr int kStoreFileDepth = kMaxJsonDepth + 2;

json parseEntries(const std::string& text) {
  BoundedJson parsed = parseBoundedJson(text, kStoreFileDepth);
  if (parsed.value.is_discarded()) throw CommandError(parsed.error);
  if (parsed.tooDeep) throw CommandError(tooDeepJsonText());
  json& document = parsed.value;
  if (!document.is_object()) {
    throw CommandError("invalid type: expected a JSON object with the field `entries`");
  }
  auto entries = document.find("entries");
  if (entries == document.end()) throw CommandError("missing field `entries`");
  if (!entries->is_object()) throw CommandError("invalid type for field `entries`: expected an object");
  return std::move(*entries);
}

}  // namespace

json KeyValueStore::loadEntries() const {
  const fs::path dir = resolveDirectory_();
  // The legacy file is read only while the current one does not exist. Saves go to the current
  // name, so the first save takes over the old entries. A malformed file throws, which stops a
  // change before it could overwrite the file.
  for (const char* name : {kStoreFileName, kLegacyStoreFileName}) {
    if (entryExists(dir / name)) return parseEntries(readFileBytes(dir / name));
  }
  return json::object();
}

std::string KeyValueStore::serialize(const json& entries) {
  // json objects keep keys in byte order, which is the order the file wants.
  json document = json::object();
  document["entries"] = entries;
  // Strict handling throws on invalid UTF-8, and does so before writeAtomic is called, so the file
  // on disk stays unchanged.
  return document.dump(2, ' ', false, json::error_handler_t::strict);
}

void KeyValueStore::saveEntries(const json& entries) const {
  writeAtomic(resolveDirectory_() / kStoreFileName, serialize(entries), kPrivateFileMode);
}

// A missing key and a stored null both come back as null.
json KeyValueStore::getValue(const std::string& key) const {
  const json entries = loadEntries();
  auto found = entries.find(key);
  return found == entries.end() ? json(nullptr) : *found;
}

void KeyValueStore::setValue(const std::string& key, const json& value) const {
  json entries = loadEntries();
  entries[key] = value;
  saveEntries(entries);
}

std::optional<std::string> KeyValueStore::vaultRoot() const {
  const json value = getValue(kVaultPathKey);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// Without a root the key is removed rather than set to null; erasing an absent key does nothing.
void KeyValueStore::setVaultRoot(const std::optional<std::string>& root) const {
  json entries = loadEntries();
  if (root) {
    entries[kVaultPathKey] = *root;
  } else {
    entries.erase(kVaultPathKey);
  }
  saveEntries(entries);
}

}  // namespace zarel
