#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vaultformat/secret_bytes.h"
#include "vaultformat/vault_config.h"
#include "vaultformat/vault_folder.h"

namespace zarel::vaultformat {

enum class Severity {
  // Harmless or repaired by the app at the next unlock; nothing is lost.
  kWarning,
  // Something of the vault cannot be read, or disagrees with what records it.
  kError,
};

struct Finding {
  Severity severity;
  // The vault-relative path the finding is about.
  std::string path;
  std::string message;
};

// Told how far a long check has come.
class CheckProgress {
 public:
  virtual ~CheckProgress() = default;
  virtual void advance(std::string_view phase, size_t done, size_t total) = 0;
};

struct CheckReport {
  std::vector<Finding> findings;
  size_t documents = 0;
  size_t documentsInTrash = 0;
  size_t sealedValues = 0;
  size_t revisionCopies = 0;
  size_t manifestBackups = 0;
  size_t journalChanges = 0;
  size_t attachments = 0;
  // Sync's own files (ledgers, conflict stores, device records), and what the conflict stores keep.
  size_t syncFiles = 0;
  size_t openConflicts = 0;
  size_t droppedVersions = 0;
  bool workspace = false;

  size_t count(Severity severity) const;
};

// Opens every sealed file of the vault and checks that the manifest, its
// journal and the files agree. Reads only; never writes.
CheckReport checkVault(const VaultFolder& folder, const SecretBytes& masterKey, CheckProgress* progress = nullptr);

}  // namespace zarel::vaultformat
