/*
 * Builds the multi-line text report on a vault from its configuration and a listing of its folder.
 * describeVault writes the configuration lines first, then the file lines, taking the tallies from
 * countFiles and the single-file descriptions from fileLine. A FormatError raised while one of
 * those single files is read becomes the text of its line, so the rest of the report still
 * appears. One raised while the folder is listed goes on to the caller.
 */
#include "vaulttool/vault_summary.h"

#include <ctime>
#include <sstream>

#include "vaultformat/json_text.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"
#include "vaultformat/vault_reader.h"

namespace zarel::vaulttool {

using namespace vaultformat;

namespace {

// `millis` counts from the Unix epoch. The cast drops the fraction of a second, so 1700000000999
// gives "2023-11-14 22:13:20 UTC". A year too large for the tm fields gives "unknown".
std::string utcTime(double millis) {
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm parts{};
  if (!::gmtime_r(&seconds, &parts)) return "unknown";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

// Changes to MiB only for exact multiples, so no figure is rounded: 65536 becomes "64 MiB", while
// 1500 stays "1500 KiB".
std::string memory(uint64_t kib) {
  if (kib % 1024 == 0) return std::to_string(kib / 1024) + " MiB";
  return std::to_string(kib) + " KiB";
}

std::string bytes(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

struct FileCounts {
  size_t docs = 0;
  size_t trash = 0;
  size_t backups = 0;
  size_t assets = 0;
  size_t revisionCopies = 0;
  size_t syncFiles = 0;
  size_t deviceRecords = 0;
  size_t temporary = 0;
};

FileCounts countFiles(const VaultFolder& folder) {
  FileCounts counts;
  for (const std::string& path : folder.list().files) {
    // The first match wins, so this test must stay ahead of the others: a path with ".tmp." under
    // docs/ or backups/ counts as temporary only. A path that fits no branch is left out of the
    // tallies.
    if (path.find(".tmp.") != std::string::npos) ++counts.temporary;
    else if (documentIdOfPath(path)) ++(path.starts_with("trash/") ? counts.trash : counts.docs);
    else if (path.starts_with("backups/")) ++counts.backups;
    else if (path.starts_with("assets/")) ++counts.assets;
    else if (path.starts_with("versions/docs/")) ++counts.revisionCopies;
    else if (path.starts_with("sync/")) ++counts.syncFiles;
    else if (path.starts_with("devices/")) ++counts.deviceRecords;
  }
  return counts;
}

// "none" means that the folder gave no text, while an empty file reads as "0 bytes". describeVault
// compares the journal's line with this exact word, so the two must change together.
std::string fileLine(const VaultFolder& folder, const char* path) {
  try {
    const auto text = folder.read(path);
    return text ? std::string(path) + ", " + bytes(text->size()) : "none";
  } catch (const FormatError& failure) {
    return failure.what();
  }
}

}  // namespace

std::string describeVault(const VaultFolder& folder, const VaultConfig& config) {
  std::ostringstream out;
  out << "Vault:          " << folder.root().string() << "\n";
  out << "Vault id:       " << config.vaultId << "\n";
  if (config.createdAt) out << "Created:        " << utcTime(*config.createdAt) << "\n";
  out << "Key derivation: " << (config.kdfAlgorithm.empty() ? "argon2id" : config.kdfAlgorithm) << ", "
      << memory(config.params.memoryKib) << ", " << config.params.iterations << " passes, one lane (parallelism "
      << config.params.parallelism << " recorded)\n";
  out << "Cipher:         " << (config.cipher.empty() ? "not recorded" : config.cipher) << "\n";
  out << "Recovery key:   "
      << (config.keys ? "yes: the master key is wrapped by the password and by the recovery key"
                      : "no: a legacy vault, whose password key is its master key")
      << "\n";
  out << "Manifest:       " << fileLine(folder, kManifestFile) << "\n";
  const std::string journal = fileLine(folder, kJournalFile);
  out << "Journal:        " << journal
      << (journal == "none" ? "" : " (changes not yet saved into the manifest; the app replays them at unlock)") << "\n";
  const FileCounts counts = countFiles(folder);
  out << "Documents:      " << counts.docs << " files in docs, " << counts.trash << " in the trash\n";
  std::string projects = "none";
  try {
    if (const auto meta = folder.read(kWorkspaceMetaFile)) {
      const Json summary = parseJson(*meta, "The project summary");
      // Valid JSON of another shape counts as 0 projects. The tests rely on their order: the key
      // is looked up only in an object, and indexed only once it is known to exist.
      const size_t count = summary.is_object() && summary.contains("projects") && summary["projects"].is_array()
                               ? summary["projects"].size()
                               : 0;
      projects = std::to_string(count) + (count == 1 ? " project" : " projects") + " in the plain summary";
    }
  } catch (const FormatError& failure) {
    projects = failure.what();
  }
  out << "Workspace:      " << projects << "; sealed data: " << fileLine(folder, kWorkspaceDataFile) << "\n";
  out << "Backups:        " << counts.backups << " manifest backups\n";
  out << "Assets:         " << counts.assets << " files\n";
  if (counts.syncFiles) out << "Sync files:     " << counts.syncFiles << " (this device's ledger and conflicts, in sync/)\n";
  // One non-zero count is enough to print the line, so the other may appear as 0.
  if (counts.revisionCopies || counts.deviceRecords) {
    out << "Bucket copy:    " << counts.revisionCopies << " revision copies, " << counts.deviceRecords << " device records\n";
  }
  if (counts.temporary) out << "Temporary files: " << counts.temporary << " left by writes that were cut short\n";
  return out.str();
}

}  // namespace zarel::vaulttool
