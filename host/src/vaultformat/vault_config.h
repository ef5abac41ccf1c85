#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vaultformat/secret_bytes.h"

namespace zarel::vaultformat {

// "vault.json": what a vault needs to turn a password into its master key.
struct KdfParams {
  // Kibibytes of memory, Argon2id passes; parallelism is recorded only (one lane runs).
  uint64_t memoryKib = 0;
  uint64_t iterations = 0;
  uint64_t parallelism = 0;
};

struct WrappedKeys {
  std::string masterKeyEnc;
  std::string masterKeyNonce;
  std::string masterKeyByRecoveryEnc;
  std::string masterKeyByRecoveryNonce;
  std::string recoverySalt;
};

struct VaultConfig {
  std::string vaultId;
  std::string kdfAlgorithm;
  std::string salt;
  KdfParams params;
  std::string cipher;
  std::optional<double> createdAt;
  // Absent in a legacy vault, whose password key is its master key.
  std::optional<WrappedKeys> keys;
};

// The most memory a vault may ask Argon2id for: the app derives keys in
// WebAssembly, whose memory ends at 4 GiB, so no vault it made asks for more.
inline constexpr uint64_t kMaxKdfMemoryKib = 4ull * 1024 * 1024;

// Parses and checks "vault.json". Throws FormatError: "Unsupported vault
// config version: <v>", or "Invalid vault config: <what>".
VaultConfig parseVaultConfig(std::string_view text);

// Argon2id 1.3 (libsodium's crypto_pwhash, one lane) of `secret` with a salt
// given as 32 hexadecimal digits and the vault's limits. Throws FormatError.
SecretBytes deriveKdfKey(std::string_view secret, const std::string& saltHex, const KdfParams& params);

// The master key behind the password; in a legacy vault the password key
// itself. A wrong password throws FormatError with kCannotDecrypt.
SecretBytes unlockWithPassword(const VaultConfig& config, std::string_view password);

// The recovery key as a user types it: trimmed and upper-cased; nothing when
// it does not have the form "VAULT-XXXX-XXXX-XXXX-XXXX" (empty bytes then).
SecretBytes normalizeRecoveryKey(std::string_view input);

// The master key behind a recovery key. Throws FormatError for a legacy
// vault, a key of the wrong form, or a wrong key (kCannotDecrypt).
SecretBytes unlockWithRecoveryKey(const VaultConfig& config, std::string_view recoveryKey);

// Opens a master-key wrap: sealed text whose plaintext is the base64 text of
// the 32-byte key. Throws FormatError.
SecretBytes unwrapMasterKey(const std::string& nonceHex, const std::string& ciphertextHex, const SecretBytes& key);

}  // namespace zarel::vaultformat
