/*
 * Checks which addresses may be opened outside the program, as a table of texts and verdicts. Web
 * and mail schemes pass in any letter case; other schemes, bare schemes, leading spaces and
 * control characters are refused.
 */
#include "main/url_opener.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(OpenableAddress, OnlyWebAndMailAddresses) {
  // The last entry gives its length, 12, because a plain literal would end at the embedded NUL.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/docs?q=1#top", true},
      {"http://localhost:8080/", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"MailTo:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"vscode://open?file=/x", false},
      {"smb://server/share", false},
      {"ftp://example.com", false},
      {"https", false},
      {"https:", false},
      {"", false},
      {"://example.com", false},
      {"/etc/passwd", false},
      {"example.com", false},
      {" https://example.com", false},
      {"httpsx://example.com", false},
      {"https://example.com/\nfile:///etc", false},
      {std::string("https://a/\0x", 12), false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(isOpenableAddress(url), openable) << url;
}

}  // namespace
}  // namespace zarel
