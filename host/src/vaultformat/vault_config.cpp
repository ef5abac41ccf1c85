/*
 * Parses and checks a vault's JSON configuration, and turns a password or a recovery key into the
 * vault's master key. parseVaultConfig fills the VaultConfig that both unlock functions take. Each
 * of them derives a key with Argon2id from its own salt and the shared limits, then opens its own
 * wrap of the master key with it. Salts and limits are checked at derivation, not at parsing, so a
 * config can parse and still be refused when it is used.
 */
#include "vaultformat/vault_config.h"

#include <sodium.h>

#include <cctype>
#include <span>

#include "vaultformat/json_text.h"
#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

namespace {

// crypto_pwhash is given no salt length and reads 16 bytes, so deriveKdfKey has to check the
// decoded size itself.
constexpr size_t kSaltBytes = 16;

std::string invalid(const std::string& what) { return "Invalid vault config: " + what; }

// `where` is the path of the enclosing record with its dot: "kdf." and "salt" give "kdf.salt is
// missing or not a text".
std::string requiredText(const Json& record, const char* name, const std::string& where) {
  auto value = stringField(record, name);
  if (!value) throw FormatError(invalid(where + name + " is missing or not a text"));
  return *value;
}

uint64_t requiredCount(const Json& params, const char* name) {
  const auto value = integerField(params, name);
  // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
  if (!value || *value < 0) throw FormatError(invalid(std::string("kdf.params.") + name + " is not a whole number"));
  return static_cast<uint64_t>(*value);
}

std::string versionText(const Json& value) {
  // The key is tested first because looking up a missing key in a const Json is undefined
  // behaviour.
  if (value.is_object() && value.contains("version")) return value["version"].dump();
  return "undefined";
}

}  // namespace

VaultConfig parseVaultConfig(std::string_view text) {
  const Json value = parseJson(text, "vault.json");
  // The version goes first, so that a newer format reads as such rather than as damage.
  if (!value.is_object() || integerField(value, "version") != 1) {
    throw FormatError("Unsupported vault config version: " + versionText(value));
  }
  VaultConfig config;
  config.vaultId = requiredText(value, "vaultId", "");
  const auto kdf = value.find("kdf");
  if (kdf == value.end() || !kdf->is_object()) throw FormatError(invalid("kdf is missing"));
  config.kdfAlgorithm = stringField(*kdf, "alg").value_or("");
  config.salt = requiredText(*kdf, "salt", "kdf.");
  const auto params = kdf->find("params");
  if (params == kdf->end() || !params->is_object()) throw FormatError(invalid("kdf.params is missing"));
  config.params.memoryKib = requiredCount(*params, "memory");
  config.params.iterations = requiredCount(*params, "iterations");
  config.params.parallelism = integerField(*params, "parallelism").value_or(0);
  const auto crypto = value.find("crypto");
  if (crypto != value.end()) config.cipher = stringField(*crypto, "alg").value_or("");
  config.createdAt = numberField(value, "createdAt");
  const auto keys = value.find("keys");
  // A null "keys" counts as absent and so means a legacy vault; any other value that is not a
  // record is refused.
  if (keys != value.end() && !keys->is_null()) {
    if (!keys->is_object()) throw FormatError(invalid("keys is not a record"));
    // The fields are filled by position and all are strings, so an order other than the one
    // WrappedKeys declares would still compile and mix up the wraps.
    config.keys = WrappedKeys{
        requiredText(*keys, "masterKeyEnc", "keys."),
        requiredText(*keys, "masterKeyNonce", "keys."),
        requiredText(*keys, "masterKeyByRecoveryEnc", "keys."),
        requiredText(*keys, "masterKeyByRecoveryNonce", "keys."),
        requiredText(*keys, "recoverySalt", "keys."),
    };
  }
  return config;
}

SecretBytes deriveKdfKey(std::string_view secret, const std::string& saltHex, const KdfParams& params) {
  std::string salt;
  try {
    salt = fromHex(saltHex, "salt");
  } catch (const FormatError&) {
    throw FormatError(invalid("a salt is not hexadecimal"));
  }
  if (salt.size() != kSaltBytes) throw FormatError(invalid("a salt is not 16 bytes long"));
  if (params.iterations < crypto_pwhash_OPSLIMIT_MIN || params.iterations > crypto_pwhash_OPSLIMIT_MAX) {
    throw FormatError(invalid("kdf.params.iterations is out of range"));
  }
  // A product that wraps past 64 bits needs at least 2^54 KiB, which the upper bound refuses, so
  // the multiplication lets no huge value through. 65536 KiB gives 67108864 bytes.
  if (params.memoryKib * 1024 < crypto_pwhash_MEMLIMIT_MIN || params.memoryKib > kMaxKdfMemoryKib) {
    throw FormatError(invalid("kdf.params.memory is out of range"));
  }
  SecretBytes key(kKeyBytes);
  if (crypto_pwhash(key.data(), key.size(), secret.data(), secret.size(),
                    reinterpret_cast<const unsigned char*>(salt.data()), params.iterations,
                    static_cast<size_t>(params.memoryKib * 1024), crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw FormatError("Key derivation failed: not enough memory");
  }
  return key;
}

SecretBytes unwrapMasterKey(const std::string& nonceHex, const std::string& ciphertextHex, const SecretBytes& key) {
  const SecretBytes text = openSealedText({nonceHex, ciphertextHex}, key);
  SecretBytes masterKey;
  try {
    // Bad base64 and a wrong length end in the same message; what openSealedText throws is outside
    // the try and keeps its own.
    masterKey = secretFromBase64(text.view(), "master key");
  } catch (const FormatError&) {
    throw FormatError("Invalid master key size");
  }
  if (masterKey.size() != kKeyBytes) throw FormatError("Invalid master key size");
  return masterKey;
}

SecretBytes unlockWithPassword(const VaultConfig& config, std::string_view password) {
  SecretBytes passwordKey = deriveKdfKey(password, config.salt, config.params);
  // There is no wrap here to test the password against, so a wrong one also yields a key, which
  // then fails to open the vault's data.
  if (!config.keys) return passwordKey;
  return unwrapMasterKey(config.keys->masterKeyNonce, config.keys->masterKeyEnc, passwordKey);
}

SecretBytes normalizeRecoveryKey(std::string_view input) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!input.empty() && blank(input.front())) input.remove_prefix(1);
  while (!input.empty() && blank(input.back())) input.remove_suffix(1);
  // Upper-casing comes before the form check and the derivation, because Argon2id works on the
  // exact bytes: both spellings of a key must give the same result.
  SecretBytes key(input.data(), input.size());
  for (unsigned char& c : std::span(key.data(), key.size())) c = static_cast<unsigned char>(std::toupper(c));
  // "VAULT-" and four groups of four uppercase hexadecimal digits.
  const std::string_view text = key.view();
  // 6 characters of prefix, 16 digits and 3 hyphens make 25.
  if (text.size() != 25 || !text.starts_with("VAULT-")) return {};
  for (size_t i = 6; i < text.size(); ++i) {
    // Counted from index 6, every fifth character is a hyphen: indexes 10, 15 and 20.
    const bool hyphen = (i - 6) % 5 == 4;
    if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return {};
  }
  return key;
}

SecretBytes unlockWithRecoveryKey(const VaultConfig& config, std::string_view recoveryKey) {
  if (!config.keys) throw FormatError("This vault has no recovery key (it was made before recovery keys existed)");
  const SecretBytes key = normalizeRecoveryKey(recoveryKey);
  if (key.empty()) throw FormatError("A recovery key has the form VAULT-XXXX-XXXX-XXXX-XXXX");
  // The normalized text is what gets derived, with the recovery salt but the same limits as the
  // password.
  const SecretBytes recoveryKeyKey = deriveKdfKey(key.view(), config.keys->recoverySalt, config.params);
  return unwrapMasterKey(config.keys->masterKeyByRecoveryNonce, config.keys->masterKeyByRecoveryEnc, recoveryKeyKey);
}

}  // namespace zarel::vaultformat
