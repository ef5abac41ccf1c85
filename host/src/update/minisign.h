#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

namespace zarel {

// A minisign public key: its 8-byte id and the Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file: the signature of the file (over its BLAKE2b-512
// hash when prehashed), the trusted comment, and the signature over both.
struct MinisignSignature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};
};

// The error texts, which the page tells apart.
inline constexpr const char* kInvalidMinisignEncoding = "Invalid encoding in minisign data";
inline constexpr const char* kDifferentKey = "The signature was made with a different key than the one provided";
inline constexpr const char* kSignatureMismatch = "The signature does not match the update package";

// Both read the base64 text of the whole file (the form the update
// configuration and the release record carry). Throw CommandError
// kInvalidMinisignEncoding on anything malformed.
MinisignPublicKey parseMinisignPublicKey(const std::string& base64File);
MinisignSignature parseMinisignSignature(const std::string& base64File);

// Checks bytes against a signature as they pass, so that the bytes checked
// are the very bytes the caller keeps. Made with the key, it checks at once
// that the signature is the key's and that the trusted comment is signed
// (throws CommandError kDifferentKey or kSignatureMismatch): the comment can
// be trusted before a single byte of the file is read.
class MinisignVerifier {
 public:
  MinisignVerifier(const MinisignPublicKey& key, MinisignSignature signature);

  const std::string& trustedComment() const { return signature_.trustedComment; }
  void update(std::string_view bytes);
  // Throws CommandError kSignatureMismatch unless the bytes given so far are
  // the signed ones.
  void finish();

 private:
  MinisignPublicKey key_;
  MinisignSignature signature_;
  crypto_generichash_state hash_{};
  // A legacy signature covers the bytes themselves, not their hash.
  std::string legacyBytes_;
  bool legacyTooLong_ = false;
};

}  // namespace zarel
