#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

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

// Checks the file's bytes and the trusted comment against the key with
// libsodium; throws CommandError kDifferentKey or kSignatureMismatch, or
// the OS error text when the file cannot be read. Gives the trusted comment.
std::string verifyMinisignFile(const std::filesystem::path& file, const MinisignPublicKey& key,
                               const MinisignSignature& signature);

}  // namespace zarel
