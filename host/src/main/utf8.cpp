/*
 * Walks bytes one UTF-8 sequence at a time: validation stops at the first bad one, while the lossy
 * conversion replaces it and goes on.
 */
#include "main/utf8.h"

namespace zarel {

namespace {

// Length of the well-formed sequence starting at `i`, or 0 when it is not
// one; `prefix` then holds how many bytes form a valid start of one.
size_t sequenceLength(const unsigned char* s, size_t n, size_t i, size_t& prefix) {
  const unsigned char c = s[i];
  prefix = 0;
  if (c < 0x80) return 1;
  size_t len;
  // These bounds apply to the second byte only. Raising the low one for E0 and F0 excludes
  // overlong forms; lowering the high one excludes surrogates after ED and values above U+10FFFF
  // after F4.
  unsigned int lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  prefix = 1;
  if (i + 1 >= n || s[i + 1] < lo || s[i + 1] > hi) return 0;
  prefix = 2;
  for (size_t k = 2; k < len; ++k) {
    if (i + k >= n || s[i + k] < 0x80 || s[i + k] > 0xBF) return 0;
    prefix = k + 1;
  }
  return len;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t prefix = 0;
  for (size_t i = 0; i < n;) {
    const size_t len = sequenceLength(s, n, i, prefix);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string toUtf8Lossy(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  std::string out;
  out.reserve(n);
  size_t prefix = 0;
  for (size_t i = 0; i < n;) {
    const size_t len = sequenceLength(s, n, i, prefix);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // A prefix of 0 means the byte cannot start a sequence, and one byte is still skipped so the
      // loop advances. For E2 82 41 the prefix is 2, giving one U+FFFD and then "A".
      i += prefix == 0 ? 1 : prefix;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace zarel
