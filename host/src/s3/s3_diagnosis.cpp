#include "s3/s3_diagnosis.h"

#include <algorithm>
#include <initializer_list>

#include "s3/s3_endpoint.h"
#include "vault/base64.h"

namespace zarel {

namespace {

struct OssErrorHeader {
  std::optional<std::string> code;
  std::optional<std::string> message;
};

std::optional<std::string> between(const std::string& text, const std::string& open,
                                   const std::string& close) {
  const size_t start = text.find(open);
  if (start == std::string::npos) return std::nullopt;
  const size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return std::nullopt;
  return trim(std::string_view(text).substr(start + open.size(), end - start - open.size()));
}

bool isUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// OSS carries a base64 XML error document in "x-oss-err" (HEAD answers
// have no body).
OssErrorHeader readOssErrorHeader(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "x-oss-err") continue;
    try {
      const std::string xml = decodeBase64Strict(value);
      if (!isUtf8(xml)) return {};
      return {between(xml, "<Code>", "</Code>"), between(xml, "<Message>", "</Message>")};
    } catch (const std::exception&) {
      return {};
    }
  }
  return {};
}

bool containsAny(const std::string& haystack, std::initializer_list<const char*> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](const char* needle) { return haystack.find(needle) != std::string::npos; });
}

}  // namespace

Diagnosis diagnoseS3Failure(const std::string& label, const S3Error& error, const std::string& endpoint,
                            const std::optional<std::string>& region) {
  const std::string debugText = error.debugText();
  const OssErrorHeader oss = readOssErrorHeader(error.headers());
  const bool service = error.kind() == S3FailureKind::Service;
  const std::optional<std::string> code = service && error.code() ? error.code() : oss.code;
  const std::optional<std::string> errorMessage =
      service && error.message() ? std::optional<std::string>(trim(*error.message())) : oss.message;
  const std::string haystack = asciiLower(code.value_or("") + " " + errorMessage.value_or("") + " " +
                                          kindText(error.kind()) + " " + debugText);
  const bool listing = label.find("列出") != std::string::npos;

  Diagnosis d;
  std::optional<std::string> message;
  // Fields keep the order rules name them in, without repeats.
  const auto suspect = [&d](std::initializer_list<const char*> fields) {
    for (const char* field : fields) {
      if (std::find(d.suspectFields.begin(), d.suspectFields.end(), field) == d.suspectFields.end()) {
        d.suspectFields.emplace_back(field);
      }
    }
  };

  if (containsAny(haystack, {"nosuchbucket", "no such bucket"})) {
    suspect({"bucket"});
    message = label + "失败：找不到这个 Bucket。";
    d.detail = "存储桶不存在，或 Bucket Name 填错了。";
    d.hint = "请确认 Bucket Name 是否和 OSS 控制台中的名称完全一致。";
  }
  if (containsAny(haystack, {"invalidbucketname", "invalid bucket"})) {
    suspect({"bucket"});
    message = label + "失败：Bucket 名称格式不正确。";
    d.detail = "Bucket Name 格式无效，请检查名称是否正确。";
  }
  if (containsAny(haystack, {"invalidaccesskeyid"})) {
    suspect({"accessKeyId"});
    message = label + "失败：Access Key ID 不正确。";
    d.detail = "Access Key ID 不正确，或该账号不存在。";
    d.hint = "请重新从阿里云控制台复制 Access Key ID。";
  }
  if (containsAny(haystack, {"signaturedoesnotmatch"})) {
    suspect({"accessKeyId", "secretAccessKey", "region", "endpoint"});
    message = label + "失败：密钥校验没有通过。";
    d.detail = "通常是 Access Key ID 和 Secret Access Key 不是同一对，或 Secret Access Key 填错了。";
    d.hint = "如果你刚复制过密钥，建议删除输入框内容后重新粘贴一次，避免带入空格或换行。";
  }
  if (containsAny(haystack, {"authorizationheadermalformed", "permanentredirect", "incorrect region"})) {
    suspect({"region", "endpoint"});
    message = label + "失败：Region 或 Endpoint 不匹配。";
    d.detail = "Region 或 Endpoint 与 Bucket 所在地域不一致。";
    d.hint = "例如北京地域通常对应 `oss-cn-beijing." + std::string(kOssDomain) + "` 和 `cn-beijing`。";
  }
  if (containsAny(haystack, {"accessdenied", "access denied", "forbidden", "status code: 403"})) {
    suspect({"accessKeyId", "secretAccessKey", "bucket"});
    if (listing) {
      message = "读取远程 Vault 目录失败：当前账号没有列出文件的权限。";
      d.detail =
          "鉴权通过后仍无法列举对象。更像是当前 AK/SK 缺少这个 Bucket 的 ListBucket / ListObjects 权限。";
      d.hint = "这通常不是网络问题，而是当前账号权限不够。";
    } else {
      message = label + "失败：当前账号没有访问这个 Bucket 的权限。";
      d.detail =
          "访问被拒绝。重点检查 Access Key ID、Secret Access Key，以及该账号是否有此 Bucket 的访问权限。";
    }
  }
  if (containsAny(haystack, {"dispatch failure", "dns error", "failed to lookup address",
                             "name or service not known", "nodename nor servname provided",
                             "connection refused", "timed out", "timeout", "tls", "certificate"})) {
    suspect({"endpoint"});
    message = label + "失败：无法连接到 Endpoint。";
    d.detail = "更像是 Endpoint 无法连通，或域名/网络/TLS 证书有问题。";
    d.hint = "请确认 Endpoint 能正常访问，且没有填错域名。";
  }

  const std::optional<std::string> fromEndpoint = endpointRegion(endpoint);
  const std::string configured = clientRegion(region);
  if (fromEndpoint && configured != "auto" && *fromEndpoint != configured) {
    suspect({"endpoint", "region"});
    if (!d.detail) {
      d.detail = "Endpoint 看起来属于 `" + *fromEndpoint + "`，但 Region 当前是 `" + configured +
                 "`，这两个值可能不一致。";
    }
    if (!message) message = label + "失败：Region 和 Endpoint 看起来不是同一个地域。";
  }

  if (!message) {
    if (errorMessage && !errorMessage->empty()) {
      message = label + "失败：" + *errorMessage;
    } else if (error.kind() != S3FailureKind::Service) {
      message = label + "失败：" + kindText(error.kind());
    } else {
      message = label + "失败";
    }
  }
  if (!d.hint) {
    if (code) {
      d.hint = "服务器返回错误代码：" + *code;
    } else if (asciiLower(debugText).find("status: statuscode(403)") != std::string::npos) {
      d.hint = "服务器拒绝了这次请求。";
    }
  }
  d.message = *message;
  d.errorCode = code;
  return d;
}

}  // namespace zarel
