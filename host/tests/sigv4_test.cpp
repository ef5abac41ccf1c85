#include "s3/sigv4.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace zarel {
namespace {

// AWS's published Signature Version 4 examples for S3 (single-chunk
// payloads): bucket "examplebucket", 24 May 2013, us-east-1.
constexpr std::chrono::system_clock::time_point kExampleTime{std::chrono::seconds(1369353600)};
const Credentials kExampleCredentials{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
const std::string kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct ExampleCase {
  const char* name;
  SigningRequest request;
  const char* signedHeaders;
  const char* signature;
};

TEST(SigV4Signer, MatchesAwsPublishedS3Examples) {
  ASSERT_GE(sodium_init(), 0);
  const std::vector<ExampleCase> cases = {
      {"GET object with a range",
       {"GET",
        "/test.txt",
        {},
        {{"Host", "examplebucket.s3.amazonaws.com"}, {"Range", "bytes=0-9"}},
        kEmptyHash},
       "host;range;x-amz-content-sha256;x-amz-date",
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"PUT object",
       {"PUT",
        uriEncode("/test$file.text", true),
        {},
        {{"Host", "examplebucket.s3.amazonaws.com"},
         {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
         {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
        sha256Hex("Welcome to Amazon S3.")},
       "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class",
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"GET bucket lifecycle (empty-valued parameter)",
       {"GET", "/", {{"lifecycle", ""}}, {{"Host", "examplebucket.s3.amazonaws.com"}}, kEmptyHash},
       "host;x-amz-content-sha256;x-amz-date",
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"GET bucket listing (parameters sorted)",
       {"GET",
        "/",
        {{"prefix", "J"}, {"max-keys", "2"}},
        {{"Host", "examplebucket.s3.amazonaws.com"}},
        kEmptyHash},
       "host;x-amz-content-sha256;x-amz-date",
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  const SigV4Signer signer(kExampleCredentials, "us-east-1", [] { return kExampleTime; });
  for (ExampleCase example : cases) {
    const std::string authorization = signer.sign(example.request);
    EXPECT_EQ(authorization,
              std::string("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
                          "aws4_request,SignedHeaders=") +
                  example.signedHeaders + ",Signature=" + example.signature)
        << example.name;
    EXPECT_EQ(example.request.headers[example.request.headers.size() - 2],
              (std::pair<std::string, std::string>("x-amz-date", "20130524T000000Z")))
        << example.name;
  }
}

TEST(SigV4Signer, UsesTheInjectedClockForDateAndScope) {
  ASSERT_GE(sodium_init(), 0);
  auto now = kExampleTime + std::chrono::hours(24 * 365);
  const SigV4Signer signer(kExampleCredentials, "cn-hangzhou", [&now] { return now; });
  SigningRequest first{"GET", "/", {}, {{"host", "h"}}, kEmptyHash};
  SigningRequest second = first;
  const std::string a = signer.sign(first);
  now += std::chrono::seconds(1);
  const std::string b = signer.sign(second);
  EXPECT_NE(a.find("/20140524/cn-hangzhou/s3/aws4_request"), std::string::npos) << a;
  EXPECT_EQ(first.headers[1].second, "20140524T000000Z");
  EXPECT_EQ(second.headers[1].second, "20140524T000001Z");
  EXPECT_NE(a, b);
}

TEST(UriEncode, KeepsOnlyUnreservedCharactersAndOptionallySlashes) {
  EXPECT_EQ(uriEncode("a b/c~d_e-f.g", true), "a%20b/c~d_e-f.g");
  EXPECT_EQ(uriEncode("a b/c", false), "a%20b%2Fc");
  EXPECT_EQ(uriEncode("文+=&*", false), "%E6%96%87%2B%3D%26%2A");
}

}  // namespace
}  // namespace zarel
