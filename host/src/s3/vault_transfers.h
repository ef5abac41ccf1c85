#pragma once

#include <memory>

#include "main/command_dispatcher.h"
#include "s3/s3_profile.h"
#include "s3/transfer_workers.h"
#include "vault/vault_files.h"

namespace zarel {

// Commands that move sealed vault files between the vault folder and the
// bucket inside the host, one at a time or as batches carried by `workers`.
// Their contract is documented beside the command catalogue.
void registerVaultTransferCommands(CommandDispatcher& dispatcher, const S3Settings& settings,
                                   const VaultFiles& vault, std::shared_ptr<TransferWorkers> workers);

}  // namespace zarel
