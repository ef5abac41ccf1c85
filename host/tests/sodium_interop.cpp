// Checks the page's vault cryptography against native libsodium. Reads a JSON
// array of requests on standard input and answers a JSON array of results on
// standard output, one per request: {"error": "..."} when a request fails.
// The web tests drive it in both directions; the KDF benchmark times with it.

#include <sodium.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

using nlohmann::json;
using Bytes = std::vector<unsigned char>;

namespace {

// This length also serves for subkeys, the Argon2id output and the fingerprint hash, so changing
// it changes all of them together.
constexpr std::size_t kKeyBytes = 32;
constexpr unsigned char kSealedVersion = 1;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

// sodium_bin2hex writes two digits per byte and a closing NUL, so the buffer is one character
// longer than the text and the last character is dropped afterwards. The bytes 0a ff take a buffer
// of 5 and return "0aff".
std::string toHex(const Bytes& bytes) {
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

Bytes fromHex(const std::string& hex) {
  // Halving rounds down, so an odd length has to be refused separately: "abc" would give room for
  // one byte and leave a digit over.
  Bytes bytes(hex.size() / 2);
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, sodium_hex2bin fails unless it consumes the
  // whole text, so separators such as colons or spaces are errors. An empty string is valid and
  // gives no bytes.
  if (hex.size() % 2 != 0 ||
      sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != bytes.size()) {
    throw std::runtime_error("invalid hex");
  }
  return bytes;
}

std::string toBase64(const Bytes& bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length counts the closing NUL, which pop_back removes below. A 32-byte key needs
  // 45 characters here and comes back as 44, padding included.
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  text.pop_back();
  return text;
}

Bytes fromBase64(const std::string& text) {
  // Base64 text is longer than what it encodes, so its own length is ample room. The resize below
  // cuts the buffer to the bytes really decoded; without it the result would end in zeros.
  Bytes bytes(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("invalid base64");
  }
  bytes.resize(length);
  return bytes;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A missing field or one that is not a string throws from the JSON library, and main turns that
// into the request's error entry. The length check matters because the sealing calls take a bare
// key pointer and read 32 bytes from it.
Bytes keyOf(const json& request, const char* field = "key") {
  Bytes key = fromHex(request.at(field).get<std::string>());
  if (key.size() != kKeyBytes) throw std::runtime_error("key must be 32 bytes");
  return key;
}

Bytes argon2id(const std::string& password, const Bytes& salt, unsigned long long opslimit, std::size_t memlimit) {
  // crypto_pwhash gets no salt length and reads 16 bytes, so a shorter salt must be stopped here.
  if (salt.size() != crypto_pwhash_SALTBYTES) throw std::runtime_error("salt must be 16 bytes");
  Bytes key(kKeyBytes);
  // The memory limit is in bytes. The call fails when a limit is out of range or the memory cannot
  // be had, and no key is returned then.
  if (crypto_pwhash(key.data(), key.size(), password.data(), password.size(), salt.data(), opslimit, memlimit,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("crypto_pwhash failed");
  }
  return key;
}

// Salt, opslimit and memlimit travel with the request, so both sides of a comparison must use the
// same three values to reach the same key.
Bytes deriveFrom(const json& request, const char* passwordField = "password") {
  return argon2id(request.at(passwordField).get<std::string>(), fromHex(request.at("salt").get<std::string>()),
                  request.at("opslimit").get<unsigned long long>(), request.at("memlimit").get<std::size_t>());
}

Bytes subKey(const Bytes& parent, const std::string& context) {
  Bytes key(kKeyBytes);
  // Keyed BLAKE2b: the parent is the hash key and the context is the message, without a closing
  // NUL. Swapping the two would give a different subkey from the same inputs.
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(context.data()), context.size(),
                     parent.data(), parent.size());
  return key;
}

// Returns nonce and ciphertext with tag.
std::pair<Bytes, Bytes> seal(const Bytes& plaintext, const Bytes& key) {
  Bytes nonce(kNonceBytes);
  // A new random nonce is drawn per call, so sealing the same plaintext twice gives different
  // output. Results are therefore compared by opening them, not byte by byte.
  randombytes_buf(nonce.data(), nonce.size());
  Bytes ciphertext(plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(ciphertext.data(), &length, plaintext.data(), plaintext.size(), nullptr,
                                             0, nullptr, nonce.data(), key.data());
  ciphertext.resize(length);
  return {nonce, ciphertext};
}

Bytes open(const Bytes& ciphertext, const Bytes& nonce, const Bytes& key) {
  // The length check must come before the subtraction below: 10 bytes less a 16-byte tag would
  // wrap round to a huge unsigned size. Exactly 16 bytes is allowed and stands for an empty
  // plaintext.
  if (nonce.size() != kNonceBytes || ciphertext.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) {
    throw std::runtime_error("ciphertext cannot be decrypted using that key");
  }
  Bytes plaintext(ciphertext.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long length = 0;
  // Decryption checks the tag first, so a wrong key, a wrong nonce or altered bytes all end in the
  // same error and no plaintext is returned.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &length, nullptr, ciphertext.data(),
                                                 ciphertext.size(), nullptr, 0, nonce.data(), key.data()) != 0) {
    throw std::runtime_error("ciphertext cannot be decrypted using that key");
  }
  plaintext.resize(length);
  return plaintext;
}

json sealText(const Bytes& plaintext, const Bytes& key) {
  auto [nonce, ciphertext] = seal(plaintext, key);
  return {{"nonce", toHex(nonce)}, {"ciphertext", toHex(ciphertext)}};
}

Bytes openText(const json& request, const Bytes& key, const char* nonceField = "nonce",
               const char* ciphertextField = "ciphertext") {
  return open(fromHex(request.at(ciphertextField).get<std::string>()), fromHex(request.at(nonceField).get<std::string>()),
              key);
}

// Layout: one version byte, the 24-byte nonce, then ciphertext with its tag. Five bytes of
// plaintext become 1 + 24 + 5 + 16 = 46. openBytes cuts at the same offsets, so both must change
// together.
Bytes sealBytes(const Bytes& plaintext, const Bytes& key) {
  auto [nonce, ciphertext] = seal(plaintext, key);
  Bytes sealed{kSealedVersion};
  sealed.insert(sealed.end(), nonce.begin(), nonce.end());
  sealed.insert(sealed.end(), ciphertext.begin(), ciphertext.end());
  return sealed;
}

Bytes openBytes(const Bytes& sealed, const Bytes& key) {
  // This guards the version byte and the two iterator ranges below. A blob of exactly 25 bytes
  // passes with an empty ciphertext, which open then refuses as too short for a tag.
  if (sealed.size() < 1 + kNonceBytes) throw std::runtime_error("Invalid ciphertext blob");
  if (sealed[0] != kSealedVersion) throw std::runtime_error("Unsupported ciphertext version");
  const Bytes nonce(sealed.begin() + 1, sealed.begin() + 1 + kNonceBytes);
  const Bytes ciphertext(sealed.begin() + 1 + kNonceBytes, sealed.end());
  return open(ciphertext, nonce, key);
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Maps one request to one result by its "op" text. Failures are thrown, not returned, and main
// writes them as error entries.
json handle(const json& request) {
  const std::string op = request.at("op").get<std::string>();
  if (op == "derive") return {{"key", toHex(deriveFrom(request))}};
  if (op == "subkey") return {{"key", toHex(subKey(keyOf(request), request.at("context").get<std::string>()))}};
  if (op == "fingerprint") {
    const Bytes bytes = fromHex(request.at("bytes").get<std::string>());
    Bytes hash(kKeyBytes);
    // No key is passed, so this is plain BLAKE2b over the decoded bytes, unlike the keyed hash in
    // subKey.
    crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
    return {{"hash", toHex(hash)}};
  }
  if (op == "seal-text") return sealText(textBytes(request.at("plaintext").get<std::string>()), keyOf(request));
  if (op == "open-text") return {{"plaintext", textOf(openText(request, keyOf(request)))}};
  if (op == "seal-bytes") {
    return {{"sealed", toBase64(sealBytes(fromHex(request.at("plaintext").get<std::string>()), keyOf(request)))}};
  }
  if (op == "open-bytes") {
    return {{"plaintext", toHex(openBytes(fromBase64(request.at("sealed").get<std::string>()), keyOf(request)))}};
  }
  if (op == "wrap-master") {
    // The stored wrap: the base64 text of the master key, sealed as text under the password key.
    const json sealed = sealText(textBytes(toBase64(keyOf(request, "masterKey"))), deriveFrom(request));
    return {{"masterKeyEnc", sealed.at("ciphertext")}, {"masterKeyNonce", sealed.at("nonce")}};
  }
  if (op == "unwrap-master") {
    // Undoes wrap-master in reverse: derive the password key, open the text, then decode the
    // base64 inside it. The opened text of a 32-byte key is 44 characters, not the raw key.
    const Bytes text = openText(request, deriveFrom(request), "masterKeyNonce", "masterKeyEnc");
    return {{"masterKey", toHex(fromBase64(textOf(text)))}};
  }
  if (op == "time-pwhash") {
    json milliseconds = json::array();
    for (int run = 0; run < request.at("runs").get<int>(); ++run) {
      const auto start = std::chrono::steady_clock::now();
      // The key is dropped since the time alone is wanted. Reading the fields and decoding the
      // salt fall inside the measured span as well. With "runs" at 0 the list stays empty.
      deriveFrom(request);
      milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return {{"ms", milliseconds}, {"version", sodium_version_string()}};
  }
  throw std::runtime_error("unknown op: " + op);
}

}  // namespace

int main() {
  // Must come before any other libsodium call. It returns 1 when the library is already
  // initialised, so just a negative value counts as failure.
  if (sodium_init() < 0) {
    std::cerr << "libsodium failed to initialise\n";
    return 1;
  }
  json requests;
  try {
    requests = json::parse(std::cin);
  } catch (const json::exception& error) {
    std::cerr << "invalid request JSON: " << error.what() << '\n';
    return 2;
  }
  json results = json::array();
  // The try sits inside the loop, so a failing request costs its own entry and the ones after it
  // still run. Results keep the order of the requests.
  for (const json& request : requests) {
    try {
      results.push_back(handle(request));
    } catch (const std::exception& error) {
      // The double braces make an object; with single braces the pair would become a two-element
      // array.
      results.push_back({{"error", error.what()}});
    }
  }
  std::cout << results.dump() << '\n';
  return 0;
}
