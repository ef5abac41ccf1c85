// "vault.json" and typed recovery keys.
#include <cstdint>
#include <string_view>

#include "vaultformat/sealing.h"
#include "vaultformat/vault_config.h"

using namespace zarel::vaultformat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const VaultConfig config = parseVaultConfig(text);
    // The wraps are sealed text: opening them under some key must fail cleanly.
    if (config.keys) unwrapMasterKey(config.keys->masterKeyNonce, config.keys->masterKeyEnc, SecretBytes(32));
  } catch (const FormatError&) {
  }
  normalizeRecoveryKey(text);
  return 0;
}
