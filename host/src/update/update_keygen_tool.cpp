// Build-time tool for development builds: makes (once) a minisign key pair
// in the build folder, and writes the C++ source that fixes its public key
// into the app. Release builds are given their key instead.
//   zarel-update-keygen <key folder> <output .cpp>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "vault/base64.h"

namespace {

// High half first: the byte 0x4F gives "4F".
std::string hex(const unsigned char* bytes, size_t size) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes a random pair and writes both halves, minisign.pub for the app and secret.json for
// signing. The same random id goes into both, so a signature can be matched to its key.
void makeKeyPair(const std::filesystem::path& folder) {
  unsigned char keyId[8];
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  randombytes_buf(keyId, sizeof keyId);
  crypto_sign_keypair(publicKey, secretKey);
  // The 42 bytes parseMinisignPublicKey expects: "Ed", the id, the key.
  const std::string keyLine = zarel::encodeBase64(std::string("Ed") + std::string(reinterpret_cast<char*>(keyId), sizeof keyId) +
                                                  std::string(reinterpret_cast<char*>(publicKey), sizeof publicKey));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "minisign.pub") << "untrusted comment: minisign public key " << hex(keyId, sizeof keyId) << '\n'
                                         << keyLine << '\n';
  const std::filesystem::path secret = folder / "secret.json";
  std::ofstream(secret) << "{\"keyId\": \"" << hex(keyId, sizeof keyId) << "\", \"secretKey\": \""
                        << zarel::encodeBase64(std::string(reinterpret_cast<char*>(secretKey), sizeof secretKey)) << "\"}\n";
  ::chmod(secret.c_str(), 0600);
  // A plain memset before the return could be optimised away; sodium_memzero is not.
  sodium_memzero(secretKey, sizeof secretKey);
}

}  // namespace

int main(int argc, char** argv) {
  // sodium_init has to run before keys are made. It returns 1 when already done, so just a
  // negative result is a failure.
  if (argc != 3 || sodium_init() < 0) {
    std::cerr << "usage: zarel-update-keygen <key folder> <output .cpp>\n";
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  // Both files must be there, or a new pair replaces both, since a kept half would not match. An
  // app built with the former public key refuses what the new key signs.
  if (!std::filesystem::exists(folder / "minisign.pub") || !std::filesystem::exists(folder / "secret.json")) makeKeyPair(folder);
  // The whole key file is encoded again, because the app decodes the file first and its key line
  // second.
  std::ofstream(argv[2]) << "// Made by zarel-update-keygen: the development key of this build folder.\n"
                         << "#include \"update/update_public_key.h\"\n\n"
                         << "namespace zarel {\nconst char* const kUpdatePublicKey = \""
                         << zarel::encodeBase64(readAll(folder / "minisign.pub")) << "\";\n}  // namespace zarel\n";
  return 0;
}
