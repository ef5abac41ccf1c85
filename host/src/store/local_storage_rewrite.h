#pragma once

#include <filesystem>
#include <ostream>

namespace zarel {

class KeyValueStore;

// Host setting the page sets (true) after it cleared a secret an earlier
// version kept in local settings. Local settings live in an append-only
// database: the overwritten record stays in its files until a compaction
// happens to drop it, which may be never.
inline constexpr const char* kRewriteLocalStorageKey = "zarel-rewrite-local-storage";

// Rewrites the database in `folder` so that it holds the current value of
// each entry and nothing else: the entries go into a fresh database beside
// it, which then takes its place. The web engine must not have it open. A
// missing database is nothing to do. An interrupted rewrite is finished or
// undone on the next call. Errors: CommandError with the database's text;
// the database is then as it was.
void rewriteLevelDb(const std::filesystem::path& folder);

// At start-up, before the web engine opens `database`: the rewrite the page
// asked for, and the request cleared once it is done. A failure is written
// to `log` and leaves the request for the next start, so the page can tell
// the user the old copy is still there.
void rewriteLocalStorageIfAsked(const KeyValueStore& store, const std::filesystem::path& database,
                                std::ostream& log);

}  // namespace zarel
