#pragma once

#include <string>

#include "vaultformat/vault_config.h"
#include "vaultformat/vault_folder.h"

namespace zarel::vaulttool {

// What `info` prints: the configuration and the files of the vault, read
// without a password (nothing sealed is opened).
std::string describeVault(const vaultformat::VaultFolder& folder, const vaultformat::VaultConfig& config);

}  // namespace zarel::vaulttool
