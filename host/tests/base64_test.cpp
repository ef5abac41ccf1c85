/*
 * Checks Base64 in both directions with known pairs, then that strict decoding refuses each
 * malformed text with its particular reason.
 */
#include "vault/base64.h"

#include <gtest/gtest.h>

#include "main/command_error.h"

namespace zarel {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  // "\xfb\xff" splits into the values 62, 63 and 60, which covers both "+" and "/".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {std::string("\0", 1), "AA=="}, {std::string("\0\1", 2), "AAE="}, {"foo", "Zm9v"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(encodeBase64(bytes), text);
    EXPECT_EQ(decodeBase64Strict(text), bytes) << text;
  }
}

TEST(Base64, StrictDecodingRefusesEveryNonCanonicalForm) {
  // In "AAF=" the F is 000101, and its last two bits belong to no byte. "AA E=" has five
  // characters, yet its bad symbol is reported rather than its length.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AAE", "invalid length"},           // padding missing
      {"AAF=", "padding or last symbol"},  // trailing bits set
      {"AAE==", "invalid length"},         // extra padding
      {"AA==AA==", "padding"},             // padding inside
      {"AA E=", "invalid symbol at offset 2"},
      {"AAE=\n", "invalid symbol at offset 4"},
      {"-_8=", "invalid symbol at offset 0"},  // URL-safe alphabet
  };
  for (const auto& [text, reason] : cases) {
    try {
      decodeBase64Strict(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const CommandError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace zarel
