/*
 * Parses minisign public keys and signatures and verifies a message against them with libsodium.
 * The constructor settles the key id and the signed comment, update() takes the message in pieces,
 * and finish() gives the verdict after the last piece. Prehashed signatures run the bytes through
 * a hash as they come; legacy ones have to collect the whole message first.
 */
#include "update/minisign.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "main/command_error.h"
#include "vault/base64.h"

namespace zarel {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// A legacy signature holds the whole file in memory: never past this.
constexpr std::uintmax_t kLegacyMessageLimit = 512ull * 1024 * 1024;

[[noreturn]] void malformed() { throw CommandError(kInvalidMinisignEncoding); }

std::string decodeOrMalformed(std::string_view base64) {
  try {
    return decodeBase64Strict(base64);
  } catch (const CommandError&) {
    malformed();
  }
}

// The file's lines without their line ends ("\r\n" too); the last may lack one.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline yields no extra empty line after a final line end, so the exact line counts checked
  // below hold with or without one.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

template <size_t N>
void copyInto(std::array<std::uint8_t, N>& out, const std::string& bytes, size_t offset) {
  std::memcpy(out.data(), bytes.data() + offset, N);
}

}  // namespace

// Base64 is undone twice: for the whole file, then for its second line. The 42 bytes are "Ed", 8
// of key id and 32 of key, hence the offsets 2 and 10.
MinisignPublicKey parseMinisignPublicKey(const std::string& base64File) {
  const std::vector<std::string> lines = linesOf(decodeOrMalformed(base64File));
  if (lines.size() != 2 || lines[0].rfind(kUntrusted, 0) != 0) malformed();
  const std::string key = decodeOrMalformed(lines[1]);
  if (key.size() != 42 || key.compare(0, 2, "Ed") != 0) malformed();
  MinisignPublicKey parsed;
  copyInto(parsed.keyId, key, 2);
  copyInto(parsed.key, key, 10);
  return parsed;
}

// The second line holds 74 bytes: 2 of algorithm, 8 of key id, 64 of signature. The fourth holds
// the bare 64-byte global signature. The case of the second letter picks the mode: "ED" is
// prehashed, "Ed" legacy.
MinisignSignature parseMinisignSignature(const std::string& base64File) {
  const std::vector<std::string> lines = linesOf(decodeOrMalformed(base64File));
  if (lines.size() != 4 || lines[0].rfind(kUntrusted, 0) != 0 || lines[2].rfind(kTrusted, 0) != 0) malformed();
  const std::string signature = decodeOrMalformed(lines[1]);
  const std::string global = decodeOrMalformed(lines[3]);
  if (signature.size() != 74 || global.size() != 64) malformed();
  MinisignSignature parsed;
  if (signature.compare(0, 2, "ED") == 0) {
    parsed.prehashed = true;
  } else if (signature.compare(0, 2, "Ed") == 0) {
    parsed.prehashed = false;
  } else {
    malformed();
  }
  copyInto(parsed.keyId, signature, 2);
  copyInto(parsed.signature, signature, 10);
  parsed.trustedComment = lines[2].substr(kTrusted.size());
  copyInto(parsed.globalSignature, global, 0);
  return parsed;
}

MinisignVerifier::MinisignVerifier(const MinisignPublicKey& key, MinisignSignature signature)
    : key_(key), signature_(std::move(signature)) {
  // The id only tells which key to try; the proof is the signature check below.
  if (signature_.keyId != key_.keyId) throw CommandError(kDifferentKey);
  // The trusted comment is signed with the signature: neither can be swapped.
  std::string signedComment(reinterpret_cast<const char*>(signature_.signature.data()), signature_.signature.size());
  signedComment += signature_.trustedComment;
  if (crypto_sign_verify_detached(signature_.globalSignature.data(), reinterpret_cast<const unsigned char*>(signedComment.data()),
                                  signedComment.size(), key_.key.data()) != 0) {
    throw CommandError(kSignatureMismatch);
  }
  // No key and the full 64-byte output: plain BLAKE2b-512.
  crypto_generichash_init(&hash_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void MinisignVerifier::update(std::string_view bytes) {
  if (signature_.prehashed) {
    crypto_generichash_update(&hash_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  } else if (legacyTooLong_ || legacyBytes_.size() + bytes.size() > kLegacyMessageLimit) {
    // The flag stays set: with the buffer emptied, later pieces would fit again and the tail alone
    // would be collected. The swap gives the memory back, which clear() need not do.
    legacyTooLong_ = true;
    std::string().swap(legacyBytes_);
  } else {
    legacyBytes_.append(bytes);
  }
}

// Call it once, as crypto_generichash_final ends the hash state. An overlong legacy message gets
// the same error as a wrong signature.
void MinisignVerifier::finish() {
  int verified;
  if (signature_.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&hash_, hash.data(), hash.size());
    verified = crypto_sign_verify_detached(signature_.signature.data(), hash.data(), hash.size(), key_.key.data());
  } else {
    verified = legacyTooLong_ ? -1
                              : crypto_sign_verify_detached(signature_.signature.data(),
                                                            reinterpret_cast<const unsigned char*>(legacyBytes_.data()),
                                                            legacyBytes_.size(), key_.key.data());
  }
  if (verified != 0) throw CommandError(kSignatureMismatch);
}

}  // namespace zarel
