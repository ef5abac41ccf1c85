#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "main/command_error.h"
#include "vault/base64.h"
#include "vault/read_file.h"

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

namespace {

// BLAKE2b-512 of the file, read in pieces.
std::array<std::uint8_t, crypto_generichash_BYTES_MAX> fileHash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CommandError("The update package cannot be read: " + file.string());
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0) crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<unsigned long long>(got));
  }
  if (in.bad()) throw CommandError("The update package cannot be read: " + file.string());
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace

std::string verifyMinisignFile(const std::filesystem::path& file, const MinisignPublicKey& key,
                               const MinisignSignature& signature) {
  if (signature.keyId != key.keyId) throw CommandError(kDifferentKey);
  int verified;
  if (signature.prehashed) {
    const auto hash = fileHash(file);
    verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) > kLegacyMessageLimit || ec) throw CommandError(kSignatureMismatch);
    const std::string bytes = readFileBytes(file);
    verified = crypto_sign_verify_detached(signature.signature.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                           bytes.size(), key.key.data());
  }
  if (verified != 0) throw CommandError(kSignatureMismatch);
  // The trusted comment is signed with the signature: neither can be swapped.
  std::string signedComment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signedComment += signature.trustedComment;
  if (crypto_sign_verify_detached(signature.globalSignature.data(), reinterpret_cast<const unsigned char*>(signedComment.data()),
                                  signedComment.size(), key.key.data()) != 0) {
    throw CommandError(kSignatureMismatch);
  }
  return signature.trustedComment;
}

}  // namespace zarel
