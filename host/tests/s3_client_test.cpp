#include "s3/s3_client.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(Rfc3339Utc, NormalisesServiceTimestamps) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2024-03-07T10:00:00.000Z", "2024-03-07T10:00:00Z"},
      {"2024-03-07T10:00:00.120Z", "2024-03-07T10:00:00.120Z"},
      {"2024-03-07T10:00:00.1234Z", "2024-03-07T10:00:00.123400Z"},
      {"2024-03-07T10:00:00Z", "2024-03-07T10:00:00Z"},
      {"2024-03-07T01:30:00+02:00", "2024-03-06T23:30:00Z"},
      {"yesterday", std::nullopt},
      {"2024-03-07T10:00:00", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(rfc3339Utc(input), expected) << input;
}

TEST(S3Error, DebugTextShowsStatusAndAnswerHeadersOnly) {
  const S3Error error(403,
                      {{"x-amz-request-id", "R1"}, {"connection", "keep-alive"}, {"keep-alive", "timeout=5"}},
                      "AccessDenied", "Access Denied");
  const std::string text = error.debugText();
  EXPECT_NE(text.find("status: StatusCode(403)"), std::string::npos) << text;
  EXPECT_NE(text.find("status code: 403"), std::string::npos) << text;
  EXPECT_NE(text.find("x-amz-request-id: R1"), std::string::npos) << text;
  EXPECT_EQ(text.find("timeout"), std::string::npos) << text;
  EXPECT_EQ(S3Error(S3FailureKind::Timeout, "Timeout was reached").debugText(),
            "request has timed out: Timeout was reached");
}

}  // namespace
}  // namespace zarel
