/*
 * Explains a failed S3 request in words a user can act on. The error is first matched to rules, by
 * its kind, then by service code or status, and last by words in the service's text. Each matching
 * rule writes message, detail, hint and suspect fields into a builder, after which a comparison of
 * endpoint and region fills in what is still open. The final step falls back to the error's own
 * text, so a message is set in every case.
 */
#include "s3/s3_diagnosis.h"

#include <algorithm>
#include <initializer_list>

#include "s3/s3_endpoint.h"

namespace zarel {

namespace {

// The causes that can be explained. A new one needs its words in keywordsOf, its texts in
// DiagnosisBuilder::apply and a place in kRulesInOrder, without which the word search never tries
// it.
enum class Rule { MissingBucket, BadBucketName, UnknownKeyId, BadSignature, WrongRegion, Denied, Unreachable };

// The order matters when words match several rules, because a later rule overwrites the texts of
// an earlier one while the suspect fields add up. A text with both "invalid bucket" and "access
// denied" gets the Denied message and suspects bucket, accessKeyId and secretAccessKey, in that
// order.
constexpr Rule kRulesInOrder[] = {Rule::MissingBucket, Rule::BadBucketName, Rule::UnknownKeyId, Rule::BadSignature,
                                  Rule::WrongRegion,   Rule::Denied,        Rule::Unreachable};

// The service's own error codes, which say what went wrong without doubt.
std::optional<Rule> ruleForCode(const std::string& code) {
  // Compared exactly, case included. A code spelled "accessdenied" misses this table but is still
  // found by the word search, which lowers the text first.
  static const std::pair<const char*, Rule> codes[] = {
      {"NoSuchBucket", Rule::MissingBucket},
      {"InvalidBucketName", Rule::BadBucketName},
      {"InvalidAccessKeyId", Rule::UnknownKeyId},
      {"SignatureDoesNotMatch", Rule::BadSignature},
      {"AuthorizationHeaderMalformed", Rule::WrongRegion},
      {"PermanentRedirect", Rule::WrongRegion},
      {"TemporaryRedirect", Rule::WrongRegion},
      {"IllegalLocationConstraintException", Rule::WrongRegion},
      {"AccessDenied", Rule::Denied},
      {"AllAccessDisabled", Rule::Denied},
      {"AccessForbidden", Rule::Denied},
  };
  for (const auto& [name, rule] : codes) {
    if (code == name) return rule;
  }
  return std::nullopt;
}

// Answers without an error document (HEAD) speak by status alone. A bare 403
// names no cause: it may be a wrong secret as well as a missing permission.
std::optional<Rule> ruleForStatus(long status) {
  if (status == 404) return Rule::MissingBucket;
  // S3 answers with a redirect when a bucket is addressed through the wrong region, so the bucket
  // exists and the region settings are at fault.
  if (status == 301) return Rule::WrongRegion;
  return std::nullopt;
}

// For codes no table knows: the words of the service's code and message.
std::vector<const char*> keywordsOf(Rule rule) {
  // The words must be in lower case, as matchingRules searches a lowered text. They match
  // anywhere, inside longer words too.
  switch (rule) {
    case Rule::MissingBucket:
      return {"nosuchbucket", "no such bucket"};
    case Rule::BadBucketName:
      return {"invalidbucketname", "invalid bucket"};
    case Rule::UnknownKeyId:
      return {"invalidaccesskeyid"};
    case Rule::BadSignature:
      return {"signaturedoesnotmatch"};
    case Rule::WrongRegion:
      return {"authorizationheadermalformed", "permanentredirect", "incorrect region"};
    case Rule::Denied:
      return {"accessdenied", "access denied", "forbidden"};
    case Rule::Unreachable:
      // Failures to connect never get as far as this search; these words catch a service that
      // answers but reports such trouble in its own text.
      return {"dispatch failure", "dns error", "failed to lookup address", "name or service not known",
              "nodename nor servname provided", "connection refused", "timed out", "timeout", "tls",
              "certificate"};
  }
  return {};
}

bool containsAny(const std::string& haystack, const std::vector<const char*>& needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](const char* needle) { return haystack.find(needle) != std::string::npos; });
}

// Status and code decide first; only a service answer that names neither a
// known code nor a telling status is read for words, and only its own code
// and message (never header values, which hold anything).
std::vector<Rule> matchingRules(const S3Error& error) {
  // Without a service answer there are no words to read. Timeouts and dispatch failures point to
  // the endpoint, while the other kinds match no rule and get their message in finish.
  switch (error.kind()) {
    case S3FailureKind::Timeout:
    case S3FailureKind::Dispatch:
      return {Rule::Unreachable};
    case S3FailureKind::Construction:
    case S3FailureKind::Response:
    case S3FailureKind::TooLarge:
      return {};
    case S3FailureKind::Service:
      break;
  }
  // A status is consulted only when there is no code. So a 404 with the code NoSuchKey is not
  // taken for a missing bucket: the table does not know the code, and the search goes on to the
  // words.
  if (error.code()) {
    if (const auto rule = ruleForCode(*error.code())) return {*rule};
  } else if (const auto rule = ruleForStatus(error.status())) {
    return {*rule};
  }
  const std::string words = asciiLower(error.code().value_or("") + " " + error.message().value_or(""));
  std::vector<Rule> rules;
  for (const Rule rule : kRulesInOrder) {
    if (containsAny(words, keywordsOf(rule))) rules.push_back(rule);
  }
  return rules;
}

// Collects one diagnosis: any number of apply calls, then checkRegions, then finish once, since
// finish moves the result out. The order counts, because apply overwrites texts while the later
// two only fill gaps.
class DiagnosisBuilder {
 public:
  // A label containing "列出" marks a listing of files, which changes nothing but the Denied texts.
  // "发现 Bucket" does not contain it and gets the general wording.
  DiagnosisBuilder(const std::string& label) : label_(label), listing_(label.find("列出") != std::string::npos) {}

  void apply(Rule rule) {
    switch (rule) {
      case Rule::MissingBucket:
        suspect({"bucket"});
        message_ = label_ + "失败：找不到这个 Bucket。";
        d_.detail = "存储桶不存在，或 Bucket Name 填错了。";
        d_.hint = "请确认 Bucket Name 是否和 OSS 控制台中的名称完全一致。";
        return;
      case Rule::BadBucketName:
        // The one rule that sets no hint, which leaves room for the service's code in finish or
        // the naming rule in diagnoseInvalidBucketName.
        suspect({"bucket"});
        message_ = label_ + "失败：Bucket 名称格式不正确。";
        d_.detail = "Bucket Name 格式无效，请检查名称是否正确。";
        return;
      case Rule::UnknownKeyId:
        suspect({"accessKeyId"});
        message_ = label_ + "失败：Access Key ID 不正确。";
        d_.detail = "Access Key ID 不正确，或该账号不存在。";
        d_.hint = "请重新从阿里云控制台复制 Access Key ID。";
        return;
      case Rule::BadSignature:
        suspect({"accessKeyId", "secretAccessKey", "region", "endpoint"});
        message_ = label_ + "失败：密钥校验没有通过。";
        d_.detail = "通常是 Access Key ID 和 Secret Access Key 不是同一对，或 Secret Access Key 填错了。";
        d_.hint = "如果你刚复制过密钥，建议删除输入框内容后重新粘贴一次，避免带入空格或换行。";
        return;
      case Rule::WrongRegion:
        suspect({"region", "endpoint"});
        message_ = label_ + "失败：Region 或 Endpoint 不匹配。";
        d_.detail = "Region 或 Endpoint 与 Bucket 所在地域不一致。";
        d_.hint = "例如北京地域通常对应 `oss-cn-beijing." + std::string(kOssDomain) + "` 和 `cn-beijing`。";
        return;
      case Rule::Denied:
        suspect({"accessKeyId", "secretAccessKey", "bucket"});
        if (listing_) {
          message_ = "读取远程 Vault 目录失败：当前账号没有列出文件的权限。";
          d_.detail =
              "鉴权通过后仍无法列举对象。更像是当前 AK/SK 缺少这个 Bucket 的 ListBucket / ListObjects 权限。";
          d_.hint = "这通常不是网络问题，而是当前账号权限不够。";
        } else {
          message_ = label_ + "失败：当前账号没有访问这个 Bucket 的权限。";
          d_.detail =
              "访问被拒绝。重点检查 Access Key ID、Secret Access Key，以及该账号是否有此 Bucket 的访问权限。";
        }
        return;
      case Rule::Unreachable:
        suspect({"endpoint"});
        message_ = label_ + "失败：无法连接到 Endpoint。";
        d_.detail = "更像是 Endpoint 无法连通，或域名/网络/TLS 证书有问题。";
        d_.hint = "请确认 Endpoint 能正常访问，且没有填错域名。";
        return;
    }
  }

  // An endpoint of one OSS region and a region setting of another.
  void checkRegions(const std::string& endpoint, const std::optional<std::string>& region) {
    const std::optional<std::string> fromEndpoint = endpointRegion(endpoint);
    const std::string configured = clientRegion(region);
    // Both sides must name a region before they can disagree. Both have lost their "oss-" prefix
    // by now, so an endpoint label "oss-cn-beijing" agrees with a setting of either "cn-beijing"
    // or "oss-cn-beijing".
    if (!fromEndpoint || configured == "auto" || *fromEndpoint == configured) return;
    // The fields are added even when a rule has already given its texts, which then stay. After
    // Denied, a mismatch adds endpoint and region to the three fields already suspected.
    suspect({"endpoint", "region"});
    if (!d_.detail) {
      d_.detail = "Endpoint 看起来属于 `" + *fromEndpoint + "`，但 Region 当前是 `" + configured +
                  "`，这两个值可能不一致。";
    }
    if (!message_) message_ = label_ + "失败：Region 和 Endpoint 看起来不是同一个地域。";
  }

  Diagnosis finish(const S3Error& error) {
    const std::optional<std::string> code = error.code();
    const std::optional<std::string> errorMessage =
        error.message() ? std::optional<std::string>(trim(*error.message())) : std::nullopt;
    // With no rule's message, the service's own text comes first, then a description of the
    // failure's kind, and the bare label last.
    if (!message_) {
      if (errorMessage && !errorMessage->empty()) {
        message_ = label_ + "失败：" + *errorMessage;
      } else if (error.kind() != S3FailureKind::Service) {
        message_ = label_ + "失败：" + kindText(error.kind());
      } else {
        message_ = label_ + "失败";
      }
    }
    // A rule's own advice is kept; the code still reaches the caller through errorCode.
    if (!d_.hint) {
      if (code) {
        d_.hint = "服务器返回错误代码：" + *code;
      } else if (error.status() == 403) {
        d_.hint = "服务器拒绝了这次请求。";
      }
    }
    d_.message = *message_;
    d_.errorCode = code;
    // The explicit move is needed because a member, unlike a local variable, would be copied on
    // return. It leaves the builder spent.
    return std::move(d_);
  }

 private:
  // Fields keep the order rules name them in, without repeats.
  void suspect(std::initializer_list<const char*> fields) {
    for (const char* field : fields) {
      if (std::find(d_.suspectFields.begin(), d_.suspectFields.end(), field) == d_.suspectFields.end()) {
        d_.suspectFields.emplace_back(field);
      }
    }
  }

  // A reference, not a copy: the string passed to the constructor has to outlive the builder, as
  // it does in both functions below.
  const std::string& label_;
  const bool listing_;
  Diagnosis d_;
  // Optional so that checkRegions and finish can tell whether a rule has decided the message yet.
  std::optional<std::string> message_;
};

}  // namespace

Diagnosis diagnoseInvalidBucketName(const std::string& label) {
  DiagnosisBuilder builder(label);
  builder.apply(Rule::BadBucketName);
  // The error only gives finish something to work on. Its text is never shown, because apply has
  // already set the message.
  Diagnosis d = builder.finish(S3Error(S3FailureKind::Construction, "invalid bucket name"));
  d.hint = "Bucket Name 由 3–63 个小写字母、数字、点（.）或短横线（-）组成，并以字母或数字开头和结尾。";
  return d;
}

Diagnosis diagnoseS3Failure(const std::string& label, const S3Error& error, const std::string& endpoint,
                            const std::optional<std::string>& region) {
  DiagnosisBuilder builder(label);
  for (const Rule rule : matchingRules(error)) builder.apply(rule);
  // Runs even when no rule matched; a region mismatch then supplies the message before finish
  // would turn to the service's text.
  builder.checkRegions(endpoint, region);
  return builder.finish(error);
}

}  // namespace zarel
