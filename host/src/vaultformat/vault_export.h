#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "vaultformat/secret_bytes.h"
#include "vaultformat/vault_check.h"
#include "vaultformat/vault_folder.h"

namespace zarel::vaultformat {

// What stands for a secret value the export does not write.
inline constexpr const char* kWithheldSecret = "[secret not exported]";

struct ExportOptions {
  // Write the values of secret chips, card secrets and the workspace's secret fields.
  bool includeSecrets = false;
};

struct ExportReport {
  size_t markdownDocuments = 0;
  size_t storedDocuments = 0;
  size_t secretsWritten = 0;
  size_t secretsWithheld = 0;
  bool workspace = false;
  // What could not be exported (each document that failed, among others).
  std::vector<Finding> problems;
};

// Writes every document of the vault and its workspace, in plaintext, into
// the new folder `out` (which must not exist): documents as Markdown where
// it holds all of them, else as their stored content, along the document
// tree; "index.json" lists them; the workspace is a package the app can
// import. The files are written into a private sibling folder that becomes
// `out` only once everything is written; on failure or when `cancelled`
// says so it is removed. Throws FormatError when nothing can be exported.
ExportReport exportVault(const VaultFolder& folder, const SecretBytes& masterKey, const std::filesystem::path& out,
                         const ExportOptions& options, CheckProgress* progress = nullptr,
                         const std::function<bool()>& cancelled = nullptr);

}  // namespace zarel::vaultformat
