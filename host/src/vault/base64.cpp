/*
 * Converts between raw bytes and padded base64 text with libsodium. The library decides whether
 * text is valid; the text is scanned again only after a failure, to word the error.
 */
#include "vault/base64.h"

#include <sodium.h>

#include "main/command_error.h"

namespace zarel {

namespace {

bool isAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// libsodium only says "invalid"; name the first fault for the error text.
std::string describeFault(std::string_view text) {
  // "ab*d" is reported at offset 2, "abc" for its length, and "ab=c" passes both checks and gets
  // the last message.
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isAlphabet(text[i]) && text[i] != '=') {
      return "Invalid base64: invalid symbol at offset " + std::to_string(i);
    }
  }
  if (text.size() % 4 != 0) return "Invalid base64: invalid length (missing or extra padding)";
  return "Invalid base64: invalid padding or last symbol";
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  // The computed length includes a NUL: 3 bytes need 5 characters here and end as 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(out.size() - 1);  // drop the terminating NUL
  return out;
}

std::string decodeBase64Strict(std::string_view text) {
  // Four characters hold at most three bytes, so 8 characters get 9 bytes plus 3 spare.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  const int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                                   text.data(), text.size(), nullptr, &length, &end,
                                   sodium_base64_VARIANT_ORIGINAL);
  // Given an end pointer, libsodium can return 0 after stopping early, so the end must be compared
  // too.
  if (rc != 0 || end != text.data() + text.size()) {
    throw CommandError(describeFault(text));
  }
  out.resize(length);
  return out;
}

}  // namespace zarel
