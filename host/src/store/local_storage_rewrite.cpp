/*
 * Rebuilds a LevelDB folder so that overwritten and deleted records are gone from its files, when
 * a flag in the host store asks for it. An iterator feeds the live entries into a second database
 * beside the first, then two renames swap the folders. A leftover ".old" folder marks a swap that
 * did not finish, and the next rewrite settles it first.
 */
#include "store/local_storage_rewrite.h"

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <memory>
#include <system_error>

#include "main/command_error.h"
#include "store/key_value_store.h"

namespace zarel {

namespace fs = std::filesystem;

namespace {

void check(const leveldb::Status& status) {
  if (!status.ok()) throw CommandError(status.ToString());
}

// error_if_exists follows create, so a new database cannot be mixed with leftovers: the caller
// clears the target first. With create false a missing database is an error.
std::unique_ptr<leveldb::DB> open(const fs::path& folder, bool create) {
  leveldb::Options options;
  options.create_if_missing = create;
  options.error_if_exists = create;
  options.paranoid_checks = true;
  leveldb::DB* db = nullptr;
  check(leveldb::DB::Open(options, folder.string(), &db));
  return std::unique_ptr<leveldb::DB>(db);
}

fs::path sibling(const fs::path& folder, const char* suffix) {
  return folder.parent_path() / (folder.filename().string() + suffix);
}

void removeAll(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) throw CommandError(error.message());
}

// Every entry's current value, copied into a new database at `target`.
void copyCurrentEntries(const fs::path& source, const fs::path& target) {
  const auto from = open(source, false);
  const auto to = open(target, true);
  leveldb::ReadOptions reading;
  reading.fill_cache = false;
  reading.verify_checksums = true;
  // Declared after the database and so destroyed before it: LevelDB wants its iterators gone
  // first.
  std::unique_ptr<leveldb::Iterator> entry(from->NewIterator(reading));
  leveldb::WriteBatch batch;
  for (entry->SeekToFirst(); entry->Valid(); entry->Next()) batch.Put(entry->key(), entry->value());
  // Valid() also turns false on a read error; without this check a partial copy would pass for a
  // complete one.
  check(entry->status());
  leveldb::WriteOptions writing;
  writing.sync = true;
  check(to->Write(writing, &batch));
}

}  // namespace

void rewriteLevelDb(const fs::path& folder) {
  const fs::path fresh = sibling(folder, ".rewrite");
  const fs::path old = sibling(folder, ".old");
  // An earlier rewrite stopped between its two renames: the old database is
  // the one to keep, unless the new one already took its place.
  if (fs::exists(old)) {
    if (fs::exists(folder)) {
      removeAll(old);
    } else {
      fs::rename(old, folder);
    }
  }
  removeAll(fresh);
  if (!fs::exists(folder)) return;
  try {
    copyCurrentEntries(folder, fresh);
  } catch (...) {
    removeAll(fresh);
    throw;
  }
  // Between the two renames nothing stands at `folder`; the next call finds ".old" and moves it
  // back.
  fs::rename(folder, old);
  fs::rename(fresh, folder);
  removeAll(old);
}

void rewriteLocalStorageIfAsked(const KeyValueStore& store, const fs::path& database,
                                std::ostream& log) {
  try {
    if (store.getValue(kRewriteLocalStorageKey) != true) return;
    rewriteLevelDb(database);
    // If clearing the flag fails, the next start simply rewrites again.
    store.setValue(kRewriteLocalStorageKey, nullptr);
  } catch (const std::exception& error) {
    log << "could not rewrite the local settings database: " << error.what() << '\n';
  }
}

}  // namespace zarel
