/*
 * Encrypts and decrypts vault data with libsodium's XChaCha20-Poly1305, and supplies the key
 * derivation, text encodings and content hashes used around it. The binary and the hexadecimal
 * forms go through the same two helpers, open and seal, and differ in how nonce and ciphertext are
 * packed. Sealing draws a new random nonce on each call, and opened plaintext is returned as
 * SecretBytes. sodium_init must have run before, since nothing here calls it.
 */
#include "vaultformat/sealing.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zarel::vaultformat {

namespace {

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// libsodium takes the key as a bare pointer and reads 32 bytes from it, so a shorter key would be
// read past its end.
void requireKey(const SecretBytes& key) {
  if (key.size() != kKeyBytes) throw FormatError("A key is not 32 bytes long");
}

// The nonce must point to kNonceBytes readable bytes; callers check that before the call.
SecretBytes open(std::string_view ciphertext, const unsigned char* nonce, const SecretBytes& key) {
  requireKey(key);
  // Keeps the unsigned subtraction below from wrapping round. Exactly 16 bytes is allowed: a tag
  // over an empty plaintext.
  if (ciphertext.size() < kTagBytes) throw FormatError(kCannotDecrypt);
  SecretBytes plaintext(ciphertext.size() - kTagBytes);
  unsigned long long length = 0;
  // The tag is verified here, so a wrong key and altered data end in the same error.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &length, nullptr, bytesOf(ciphertext),
                                                 ciphertext.size(), nullptr, 0, nonce, key.data()) != 0) {
    throw FormatError(kCannotDecrypt);
  }
  return plaintext;
}

std::string seal(std::string_view plaintext, const unsigned char* nonce, const SecretBytes& key) {
  requireKey(key);
  std::string ciphertext(plaintext.size() + kTagBytes, '\0');
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(ciphertext.data()), &length,
                                             bytesOf(plaintext), plaintext.size(), nullptr, 0, nullptr, nonce,
                                             key.data());
  return ciphertext;
}

void checkSealedBytes(std::string_view sealed) {
  // Counts version and nonce but not the tag: a 30-byte blob passes here, and open then rejects
  // its remaining 5 bytes.
  if (sealed.size() < 1 + kNonceBytes) throw FormatError(kInvalidBlob);
  if (static_cast<unsigned char>(sealed[0]) != kSealedBytesVersion) throw FormatError(kUnsupportedVersion);
}

}  // namespace

SecretBytes openSealedBytes(std::string_view sealed, const SecretBytes& key) {
  checkSealedBytes(sealed);
  return open(sealed.substr(1 + kNonceBytes), bytesOf(sealed) + 1, key);
}

SecretBytes sealBytes(std::string_view plaintext, const SecretBytes& key) {
  unsigned char nonce[kNonceBytes];
  // At 24 bytes a random nonce is long enough that no record of used ones is needed.
  randombytes_buf(nonce, sizeof nonce);
  const std::string ciphertext = seal(plaintext, nonce, key);
  // The version is at byte 0, the nonce at 1 to 24 and the ciphertext from 25 on, so 10 bytes of
  // plaintext give 51.
  SecretBytes sealed(1 + kNonceBytes + ciphertext.size());
  sealed.data()[0] = kSealedBytesVersion;
  std::copy(nonce, nonce + kNonceBytes, sealed.data() + 1);
  std::copy(ciphertext.begin(), ciphertext.end(), sealed.data() + 1 + kNonceBytes);
  return sealed;
}

// Needs no key, and so does not show that the blob is authentic.
std::string sealedNonceHex(std::string_view sealed) {
  checkSealedBytes(sealed);
  return toHex(sealed.substr(1, kNonceBytes));
}

SecretBytes openSealedText(const SealedText& sealed, const SecretBytes& key) {
  std::string nonce;
  std::string ciphertext;
  try {
    nonce = fromHex(sealed.nonce, "nonce");
    ciphertext = fromHex(sealed.ciphertext, "ciphertext");
  } catch (const FormatError&) {
    // Malformed hexadecimal is damaged data, as the app reports it.
    throw FormatError(kCannotDecrypt);
  }
  // open reads 24 bytes through a bare pointer, so the length must be settled first; that means 48
  // hexadecimal digits.
  if (nonce.size() != kNonceBytes) throw FormatError(kCannotDecrypt);
  return open(ciphertext, bytesOf(nonce), key);
}

SealedText sealText(std::string_view plaintext, const SecretBytes& key) {
  unsigned char nonce[kNonceBytes];
  randombytes_buf(nonce, sizeof nonce);
  return {toHex({reinterpret_cast<const char*>(nonce), kNonceBytes}), toHex(seal(plaintext, nonce, key))};
}

// The same parent and context give the same key each time, so a sub-key can be made again instead
// of stored.
SecretBytes deriveSubKey(const SecretBytes& parent, std::string_view context) {
  requireKey(parent);
  SecretBytes key(kKeyBytes);
  crypto_generichash(key.data(), key.size(), bytesOf(context), context.size(), parent.data(), parent.size());
  return key;
}

SecretBytes generateKey() {
  SecretBytes key(kKeyBytes);
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  return key;
}

std::string toHex(std::string_view bytes) {
  // The extra character is for the terminating zero sodium_bin2hex writes, dropped again below: 2
  // bytes need 5 characters and give 4.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytesOf(bytes), bytes.size());
  hex.pop_back();
  return hex;
}

std::string fromHex(std::string_view text, const char* what) {
  if (text.size() % 2 != 0) throw FormatError(std::string("The ") + what + " is not hexadecimal");
  std::string bytes(text.size() / 2, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // With an end pointer passed, sodium_hex2bin stops at the first character that is not a digit
  // and still reports success, so the end must be compared too. The null ignore list means that
  // spaces and colons are refused.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                     &length, &end) != 0 ||
      end != text.data() + text.size() || length != bytes.size()) {
    throw FormatError(std::string("The ") + what + " is not hexadecimal");
  }
  return bytes;
}

std::string toBase64(std::string_view bytes) {
  // The length given by libsodium includes a terminating zero, which pop_back removes.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytesOf(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

namespace {

// Decodes into `out` (sized to the bound) and gives the length; strict: no
// characters other than the alphabet and the padding.
size_t decodeBase64Into(std::string_view text, unsigned char* out, size_t capacity, const char* what) {
  size_t length = 0;
  const char* end = nullptr;
  // As with hexadecimal, decoding can stop early without an error, so text left over after the end
  // pointer is refused.
  if (sodium_base642bin(out, capacity, text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw FormatError(std::string("The ") + what + " is not base64");
  }
  return length;
}

}  // namespace

std::string fromBase64(std::string_view text, const char* what) {
  // An upper bound that also covers lengths not divisible by 4; 8 characters reserve 9 bytes and
  // decode to at most 6, and the resize trims the rest.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  bytes.resize(decodeBase64Into(text, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), what));
  return bytes;
}

// Decodes without passing through a std::string, which would leave an unwiped copy of the secret
// behind.
SecretBytes secretFromBase64(std::string_view text, const char* what) {
  SecretBytes bytes(text.size() / 4 * 3 + 3);
  bytes.shrink(decodeBase64Into(text, bytes.data(), bytes.size(), what));
  return bytes;
}

std::string sha256Hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytesOf(text), text.size());
  return toHex({reinterpret_cast<const char*>(digest), sizeof digest});
}

std::string fnv1aHash(std::string_view text) {
  uint32_t hash = 2166136261u;
  // The cast matters where char is signed: a byte above 0x7f would otherwise be sign-extended and
  // change the hash. The product wraps modulo 2^32.
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char hex[9];
  // No zero padding: a hash of 0x0000ab12 is written "ab12". Padding it would break the match with
  // recorded hashes of that form.
  std::snprintf(hex, sizeof hex, "%x", hash);
  return std::string("fnv1a:") + hex;
}

bool contentHashMatches(std::string_view recorded, std::string_view text) {
  // The prefix picks the algorithm; this form is compared exactly, case included.
  if (recorded.starts_with("fnv1a:")) return recorded == fnv1aHash(text);
  // The app writes lowercase; compare without regard to case all the same.
  const std::string actual = sha256Hex(text);
  // Also keeps the loop within `recorded`; an empty record never matches.
  if (recorded.size() != actual.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    const char c = recorded[i] >= 'A' && recorded[i] <= 'F' ? static_cast<char>(recorded[i] - 'A' + 'a') : recorded[i];
    if (c != actual[i]) return false;
  }
  return true;
}

}  // namespace zarel::vaultformat
