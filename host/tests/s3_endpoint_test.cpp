#include "s3/s3_endpoint.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(S3Endpoint, ClientEndpointFromWhatTheUserTyped) {
  struct Case {
    const char* typed;
    const char* bucket;
    const char* expected;
  };
  const Case cases[] = {
      {"  oss-cn-hangzhou.aliyuncs.com/ ", "", "https://oss-cn-hangzhou.aliyuncs.com"},
      {"https://my-bucket.oss-cn-hangzhou.aliyuncs.com", "my-bucket", "https://oss-cn-hangzhou.aliyuncs.com"},
      // Only OSS hosts lose a leading bucket label.
      {"https://my-bucket.s3.amazonaws.com", "my-bucket", "https://my-bucket.s3.amazonaws.com"},
      {"http://192.168.1.5:9000/some/path//", "b", "http://192.168.1.5:9000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clientEndpoint(normaliseEndpoint(c.typed), c.bucket), c.expected) << c.typed;
  }
}

TEST(S3Endpoint, OssHostTest) {
  EXPECT_TRUE(isOssHost("oss-cn-beijing.aliyuncs.com"));
  EXPECT_TRUE(isOssHost("B.OSS-CN-BEIJING.ALIYUNCS.COM"));
  EXPECT_FALSE(isOssHost("oss.aliyuncs.com"));
  EXPECT_FALSE(isOssHost("oss-cn-beijing.aliyuncs.com.evil.example"));
  EXPECT_FALSE(isOssHost("127.0.0.1:9000"));
}

TEST(S3Endpoint, Regions) {
  EXPECT_EQ(clientRegion(std::nullopt), "auto");
  EXPECT_EQ(clientRegion("  "), "auto");
  EXPECT_EQ(clientRegion(" oss-cn-shanghai "), "cn-shanghai");
  EXPECT_EQ(clientRegion("AUTO"), "AUTO");
  EXPECT_EQ(locationRegion("Eu"), "eu-west-1");
  EXPECT_EQ(locationRegion("oss-cn-hangzhou"), "cn-hangzhou");
  EXPECT_EQ(locationRegion("  "), std::nullopt);
  EXPECT_EQ(endpointRegion("b.oss-cn-shenzhen.aliyuncs.com"), "cn-shenzhen");
  EXPECT_EQ(endpointRegion("https://s3.us-west-2.amazonaws.com"), std::nullopt);
}

TEST(S3Endpoint, SuggestedEndpoints) {
  EXPECT_EQ(suggestedEndpoint("aws", "us-east-1"), "https://s3.amazonaws.com");
  EXPECT_EQ(suggestedEndpoint("aws", "eu-west-1"), "https://s3.eu-west-1.amazonaws.com");
  EXPECT_EQ(suggestedEndpoint("aliyun", " cn-beijing "), "https://oss-cn-beijing.aliyuncs.com");
  EXPECT_EQ(suggestedEndpoint("tencent", "ap-guangzhou"), "https://cos.ap-guangzhou.myqcloud.com");
  EXPECT_EQ(suggestedEndpoint("qiniu", "cn-east-1"), "https://s3-cn-east-1.qiniucs.com");
  EXPECT_EQ(suggestedEndpoint("volcengine", "cn-beijing"), "https://tos-s3-cn-beijing.volces.com");
  EXPECT_EQ(suggestedEndpoint("aws", "auto"), std::nullopt);
  EXPECT_EQ(suggestedEndpoint("cloudflare", "auto"), std::nullopt);
  EXPECT_EQ(suggestedEndpoint("custom", "us-east-1"), std::nullopt);
  // A region from a service's answer never brings a host of its own.
  EXPECT_EQ(suggestedEndpoint("aliyun", "x@127.0.0.1:9000/"), std::nullopt);
  EXPECT_EQ(suggestedEndpoint("aws", "eu-west-1.evil.example"), std::nullopt);
}

TEST(S3Endpoint, BucketNamesFollowTheS3Rules) {
  const std::pair<std::string, bool> cases[] = {
      {"abc", true},
      {"my.bucket-1", true},
      {"examplebucket-1250000000", true},
      {std::string(63, 'a'), true},
      {"ab", false},
      {std::string(64, 'a'), false},
      {"My-Bucket", false},
      {"bucket_name", false},
      {"-bucket", false},
      {"bucket-", false},
      {".bucket", false},
      {"a..b", false},
      {"192.168.0.1", false},
      {"192.168.0.1x", true},
      {"x@127.0.0.1:9000#", false},
      {"127.0.0.1:9000/x", false},
      {"a b", false},
      {"a%2fb", false},
      {"a?b", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(isValidBucketName(name), valid) << name;
}

TEST(S3Endpoint, PlainAuthorities) {
  const std::pair<const char*, bool> cases[] = {
      {"oss-cn-hangzhou.aliyuncs.com", true},
      {"my-bucket.oss-cn-hangzhou.aliyuncs.com", true},
      {"127.0.0.1:9000", true},
      {"minio_local:9000", true},
      {"[::1]:9000", true},
      {"[fe80::1]", true},
      {"", false},
      {"x@127.0.0.1:9000#.oss-cn-hangzhou.aliyuncs.com", false},
      {"s3.x@127.0.0.1:9000/.amazonaws.com", false},
      {"host:", false},
      {"host:port", false},
      {"host:123456", false},
      {"a..b", false},
      {"[::1", false},
      {"[::1]x", false},
      {"host?q", false},
      {"host#f", false},
  };
  for (const auto& [authority, plain] : cases) EXPECT_EQ(isPlainAuthority(authority), plain) << authority;
}

}  // namespace
}  // namespace zarel
