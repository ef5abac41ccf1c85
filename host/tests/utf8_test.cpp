/*
 * Checks UTF-8 validation and lossy conversion against one table, so both must agree on what is
 * malformed. Valid text has to come through unchanged.
 */
#include "main/utf8.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(Utf8, ValidityAndLossyReplacement) {
  const std::string r = "\uFFFD";
  // input, valid, lossy text
  const std::vector<std::tuple<std::string, bool, std::string>> cases = {
      {"", true, ""},
      {"plain ascii", true, "plain ascii"},
      {"h\u00e9llo \u4e2d \U0001F600", true, "h\u00e9llo \u4e2d \U0001F600"},
      {"caf\xE9", false, "caf" + r},
      {"\xC0\xAF", false, r + r},                  // overlong "/"
      {"\xED\xA0\x80", false, r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", false, r + r + r + r},  // above U+10FFFF
      {"\xE4\xB8x", false, r + "x"},               // truncated: one replacement
      {"\xF0\x9F\x98", false, r},                  // cut off at the end
      {"a\x80"
       "b",
       false, "a" + r + "b"},
  };
  for (const auto& [input, valid, lossy] : cases) {
    EXPECT_EQ(isValidUtf8(input), valid) << input;
    EXPECT_EQ(toUtf8Lossy(input), lossy) << input;
    EXPECT_TRUE(isValidUtf8(toUtf8Lossy(input))) << input;
  }
}

}  // namespace
}  // namespace zarel
