#include "s3/s3_diagnosis.h"

#include <gtest/gtest.h>

#include "vault/base64.h"

namespace zarel {
namespace {

using Fields = std::vector<std::string>;
using Opt = std::optional<std::string>;

S3Error serviceError(long status, Opt code, Opt message, HeaderList headers = {}) {
  return S3Error(status, std::move(headers), std::move(code), std::move(message));
}

struct Case {
  const char* name;
  std::string label;
  S3Error error;
  std::string endpoint;
  Opt region;
  Diagnosis expected;
};

const std::string kRule1Detail = "存储桶不存在，或 Bucket Name 填错了。";
const std::string kRule1Hint = "请确认 Bucket Name 是否和 OSS 控制台中的名称完全一致。";
const std::string kRule6bDetail =
    "访问被拒绝。重点检查 Access Key ID、Secret Access Key，以及该账号是否有此 Bucket 的访问权限。";
const std::string kRule6aMessage = "读取远程 Vault 目录失败：当前账号没有列出文件的权限。";
const std::string kRule6aHint = "这通常不是网络问题，而是当前账号权限不够。";
const std::string kRule7Message = "失败：无法连接到 Endpoint。";
const std::string kRule7Detail = "更像是 Endpoint 无法连通，或域名/网络/TLS 证书有问题。";
const std::string kRule7Hint = "请确认 Endpoint 能正常访问，且没有填错域名。";
const std::string kMinio = "http://127.0.0.1:9000";
const std::string kRule6aDetail =
    "鉴权通过后仍无法列举对象。更像是当前 AK/SK 缺少这个 Bucket 的 ListBucket / ListObjects 权限。";
const std::string kSignatureDetail =
    "通常是 Access Key ID 和 Secret Access Key 不是同一对，或 Secret Access Key 填错了。";
const std::string kSignatureHint = "如果你刚复制过密钥，建议删除输入框内容后重新粘贴一次，避免带入空格或换行。";
const Fields kSignatureFields = {"accessKeyId", "secretAccessKey", "region", "endpoint"};
const std::string kRegionMismatchDetail = "Region 或 Endpoint 与 Bucket 所在地域不一致。";
const std::string kRegionMismatchHint = "例如北京地域通常对应 `oss-cn-beijing.aliyuncs.com` 和 `cn-beijing`。";
const std::string kSignatureMismatch = "The request signature we calculated does not match";

std::vector<Case> cases() {
  return {
      {"missing bucket while listing",
       "列出远程 Vault",
       serviceError(404, "NoSuchBucket", "The specified bucket does not exist"),
       kMinio,
       "auto",
       {"列出远程 Vault失败：找不到这个 Bucket。", kRule1Detail, kRule1Hint, {"bucket"}, "NoSuchBucket"}},
      {"access denied while listing",
       "列出远程 Vault",
       serviceError(403, "AccessDenied", "Access Denied"),
       kMinio,
       std::nullopt,
       {kRule6aMessage,
        kRule6aDetail,
        kRule6aHint,
        {"accessKeyId", "secretAccessKey", "bucket"},
        "AccessDenied"}},
      {"access denied on the connection test",
       "连接测试",
       serviceError(403, "AccessDenied", "Access Denied"),
       kMinio,
       std::nullopt,
       {"连接测试失败：当前账号没有访问这个 Bucket 的权限。",
        kRule6bDetail,
        "服务器返回错误代码：AccessDenied",
        {"accessKeyId", "secretAccessKey", "bucket"},
        "AccessDenied"}},
      // A HEAD answer has no document: a bare 403 may be a wrong secret as
      // well as a missing permission, so it claims neither.
      {"bare 403 to a HEAD request",
       "连接测试",
       serviceError(403, std::nullopt, std::nullopt),
       kMinio,
       std::nullopt,
       {"连接测试失败", std::nullopt, "服务器拒绝了这次请求。", {}, std::nullopt}},
      {"HEAD of a missing bucket",
       "连接测试",
       serviceError(404, std::nullopt, std::nullopt),
       kMinio,
       std::nullopt,
       {"连接测试失败：找不到这个 Bucket。", kRule1Detail, kRule1Hint, {"bucket"}, std::nullopt}},
      {"HEAD of a bucket in another region",
       "连接测试",
       serviceError(301, std::nullopt, std::nullopt, {{"x-amz-bucket-region", "eu-west-1"}}),
       kMinio,
       std::nullopt,
       {"连接测试失败：Region 或 Endpoint 不匹配。",
        kRegionMismatchDetail,
        kRegionMismatchHint,
        {"region", "endpoint"},
        std::nullopt}},
      {"OSS error header on a HEAD answer",
       "连接测试",
       serviceError(
           403, std::nullopt, std::nullopt,
           {{"x-oss-err", encodeBase64("<Error><Code>InvalidAccessKeyId</Code><Message> The OSS Access Key "
                                       "Id you provided does not exist. </Message></Error>")}}),
       "https://oss-cn-beijing.aliyuncs.com",
       "cn-beijing",
       {"连接测试失败：Access Key ID 不正确。",
        "Access Key ID 不正确，或该账号不存在。",
        "请重新从阿里云控制台复制 Access Key ID。",
        {"accessKeyId"},
        "InvalidAccessKeyId"}},
      {"unreadable OSS error header is ignored",
       "删除文件",
       serviceError(400, std::nullopt, std::nullopt, {{"x-oss-err", "not*base64"}}),
       kMinio,
       std::nullopt,
       {"删除文件失败", std::nullopt, std::nullopt, {}, std::nullopt}},
      // The code says what a 403 is about: a wrong secret is no missing permission.
      {"wrong secret on the connection test",
       "连接测试",
       serviceError(403, "SignatureDoesNotMatch", kSignatureMismatch),
       kMinio,
       "us-east-1",
       {"连接测试失败：密钥校验没有通过。",
        kSignatureDetail,
        kSignatureHint,
        kSignatureFields,
        "SignatureDoesNotMatch"}},
      {"wrong secret while listing",
       "列出远程 Vault",
       serviceError(403, "SignatureDoesNotMatch", kSignatureMismatch),
       kMinio,
       std::nullopt,
       {"列出远程 Vault失败：密钥校验没有通过。",
        kSignatureDetail,
        kSignatureHint,
        kSignatureFields,
        "SignatureDoesNotMatch"}},
      {"signature mismatch without a 403",
       "删除文件",
       serviceError(400, "SignatureDoesNotMatch", kSignatureMismatch),
       kMinio,
       std::nullopt,
       {"删除文件失败：密钥校验没有通过。",
        kSignatureDetail,
        kSignatureHint,
        kSignatureFields,
        "SignatureDoesNotMatch"}},
      {"region mismatch answer",
       "连接测试",
       serviceError(400, "AuthorizationHeaderMalformed", "the region 'us-east-1' is wrong"),
       kMinio,
       std::nullopt,
       {"连接测试失败：Region 或 Endpoint 不匹配。",
        kRegionMismatchDetail,
        kRegionMismatchHint,
        {"region", "endpoint"},
        "AuthorizationHeaderMalformed"}},
      {"invalid bucket name keeps no hint of its own",
       "删除文件",
       serviceError(400, "InvalidBucketName", "The specified bucket is not valid."),
       kMinio,
       std::nullopt,
       {"删除文件失败：Bucket 名称格式不正确。",
        "Bucket Name 格式无效，请检查名称是否正确。",
        "服务器返回错误代码：InvalidBucketName",
        {"bucket"},
        "InvalidBucketName"}},
      {"DNS failure on discovery",
       "发现 Bucket",
       S3Error(S3FailureKind::Dispatch,
               "Couldn't resolve host name (Could not resolve host: nowhere.invalid)"),
       "",
       std::nullopt,
       {"发现 Bucket" + kRule7Message, kRule7Detail, kRule7Hint, {"endpoint"}, std::nullopt}},
      {"unmatched service error",
       "删除文件",
       serviceError(409, "OperationAborted", "  Try again later.  "),
       kMinio,
       "auto",
       {"删除文件失败：Try again later.",
        std::nullopt,
        "服务器返回错误代码：OperationAborted",
        {},
        "OperationAborted"}},
      {"bare 500",
       "删除文件",
       serviceError(500, std::nullopt, std::nullopt),
       kMinio,
       std::nullopt,
       {"删除文件失败", std::nullopt, std::nullopt, {}, std::nullopt}},
      {"unreadable answer",
       "列出远程 Vault",
       S3Error(S3FailureKind::Response, "unreadable object listing"),
       kMinio,
       std::nullopt,
       {"列出远程 Vault失败：response error", std::nullopt, std::nullopt, {}, std::nullopt}},
      {"endpoint and region of different OSS regions",
       "连接测试",
       serviceError(400, "OperationAborted", "Try again later."),
       "bkt.oss-cn-hangzhou.aliyuncs.com",
       " oss-cn-beijing",
       {"连接测试失败：Region 和 Endpoint 看起来不是同一个地域。",
        "Endpoint 看起来属于 `cn-hangzhou`，但 Region 当前是 `cn-beijing`，这两个值可能不一致。",
        "服务器返回错误代码：OperationAborted",
        {"endpoint", "region"},
        "OperationAborted"}},
      {"automatic region never mismatches",
       "连接测试",
       serviceError(400, "OperationAborted", "Try again later."),
       "oss-cn-hangzhou.aliyuncs.com",
       "auto",
       {"连接测试失败：Try again later.",
        std::nullopt,
        "服务器返回错误代码：OperationAborted",
        {},
        "OperationAborted"}},
      {"region rule keeps an earlier message and detail",
       "删除文件",
       serviceError(404, "NoSuchBucket", "The specified bucket does not exist"),
       "oss-cn-hangzhou.aliyuncs.com",
       "cn-beijing",
       {"删除文件失败：找不到这个 Bucket。",
        kRule1Detail,
        kRule1Hint,
        {"bucket", "endpoint", "region"},
        "NoSuchBucket"}},
      // A code no table knows is read for words, and every rule it names applies.
      {"unknown code whose words name a missing bucket and a refusal, connection test",
       "连接测试",
       serviceError(403, "BucketGone", "No such bucket, access denied"),
       kMinio,
       std::nullopt,
       {"连接测试失败：当前账号没有访问这个 Bucket 的权限。",
        kRule6bDetail,
        kRule1Hint,
        {"bucket", "accessKeyId", "secretAccessKey"},
        "BucketGone"}},
      {"unknown code whose words name a missing bucket and a refusal, listing",
       "列出远程 Vault",
       serviceError(403, "BucketGone", "No such bucket, access denied"),
       kMinio,
       std::nullopt,
       {kRule6aMessage,
        kRule6aDetail,
        kRule6aHint,
        {"bucket", "accessKeyId", "secretAccessKey"},
        "BucketGone"}},
      {"a known code outweighs the words of its message",
       "连接测试",
       serviceError(403, "NoSuchBucket", "Access Denied"),
       kMinio,
       std::nullopt,
       {"连接测试失败：找不到这个 Bucket。", kRule1Detail, kRule1Hint, {"bucket"}, "NoSuchBucket"}},
      {"header values are never read as words",
       "删除文件",
       serviceError(400, "OperationAborted", "Try again later.", {{"x-backend", "bottlsrv-timeout"}}),
       kMinio,
       std::nullopt,
       {"删除文件失败：Try again later.", std::nullopt, "服务器返回错误代码：OperationAborted", {}, "OperationAborted"}},
      {"timeout",
       "列出远程 Vault",
       S3Error(S3FailureKind::Timeout, "Timeout was reached"),
       kMinio,
       std::nullopt,
       {"列出远程 Vault" + kRule7Message, kRule7Detail, kRule7Hint, {"endpoint"}, std::nullopt}},
  };
}

TEST(S3Diagnosis, RulesInOrder) {
  for (const Case& c : cases()) {
    const Diagnosis d = diagnoseS3Failure(c.label, c.error, c.endpoint, c.region);
    EXPECT_EQ(d.message, c.expected.message) << c.name;
    EXPECT_EQ(d.detail, c.expected.detail) << c.name;
    EXPECT_EQ(d.hint, c.expected.hint) << c.name;
    EXPECT_EQ(d.suspectFields, c.expected.suspectFields) << c.name;
    EXPECT_EQ(d.errorCode, c.expected.errorCode) << c.name;
  }
}

}  // namespace
}  // namespace zarel
