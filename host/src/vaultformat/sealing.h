#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vaultformat/secret_bytes.h"

namespace zarel::vaultformat {

// Damaged, foreign or unsupported vault data. The text says what is wrong in
// plain words and never quotes the data itself.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& text) : std::runtime_error(text) {}
};

inline constexpr size_t kKeyBytes = 32;
inline constexpr size_t kNonceBytes = 24;
inline constexpr size_t kTagBytes = 16;
inline constexpr unsigned char kSealedBytesVersion = 1;

// The texts the app gives for the same failures.
inline constexpr const char* kInvalidBlob = "Invalid ciphertext blob";
inline constexpr const char* kUnsupportedVersion = "Unsupported ciphertext version";
inline constexpr const char* kCannotDecrypt = "ciphertext cannot be decrypted using that key";

// Sealed bytes: version byte 1, 24-byte nonce, XChaCha20-Poly1305 ciphertext
// with its tag, no additional data. Throws FormatError.
SecretBytes openSealedBytes(std::string_view sealed, const SecretBytes& key);
SecretBytes sealBytes(std::string_view plaintext, const SecretBytes& key);

// The nonce of sealed bytes as lowercase hexadecimal: what names a stored
// manifest. Throws FormatError for a blob too short or of another version.
std::string sealedNonceHex(std::string_view sealed);

// Sealed text: the nonce and the ciphertext (with tag) as hexadecimal,
// either case accepted. Throws FormatError.
struct SealedText {
  std::string nonce;
  std::string ciphertext;
};
SecretBytes openSealedText(const SealedText& sealed, const SecretBytes& key);
SealedText sealText(std::string_view plaintext, const SecretBytes& key);

// Keyed BLAKE2b-256 of the context text under `parent`.
SecretBytes deriveSubKey(const SecretBytes& parent, std::string_view context);

// A fresh random key.
SecretBytes generateKey();

// Hexadecimal (lowercase out, either case in) and standard base64 with
// padding. The decoders throw FormatError naming `what`.
std::string toHex(std::string_view bytes);
std::string fromHex(std::string_view text, const char* what);
std::string toBase64(std::string_view bytes);
std::string fromBase64(std::string_view text, const char* what);
// Base64 decoded straight into secret bytes (a wrapped key's plaintext).
SecretBytes secretFromBase64(std::string_view text, const char* what);

// The content hash the app records: SHA-256 of the UTF-8 text as lowercase
// hexadecimal, or "fnv1a:" and a 32-bit FNV-1a where it had no digest.
std::string sha256Hex(std::string_view text);
std::string fnv1aHash(std::string_view text);
bool contentHashMatches(std::string_view recorded, std::string_view text);

}  // namespace zarel::vaultformat
