#include "s3/s3_commands.h"

#include <cstdlib>

#include "main/command_error.h"
#include "s3/s3_client.h"
#include "s3/s3_diagnosis.h"
#include "s3/s3_endpoint.h"
#include "s3/upload_naming.h"
#include "vault/base64.h"

namespace zarel {

using nlohmann::ordered_json;

namespace {

struct S3Config {
  std::string endpoint;
  std::string accessKeyId;
  std::string secretAccessKey;
  std::optional<std::string> region;
  std::optional<std::string> bucket;
  std::optional<std::string> publicUrl;
  std::optional<std::string> uploadPath;

  std::string trimmedBucket() const { return trim(bucket.value_or("")); }
};

S3Config readConfig(const CommandArgs& args) {
  const CommandArgs config = args.record("config");
  S3Config c;
  c.endpoint = config.text("endpoint");
  c.accessKeyId = config.text("accessKeyId");
  c.secretAccessKey = config.text("secretAccessKey");
  c.region = config.optionalText("region");
  c.bucket = config.optionalText("bucket");
  c.publicUrl = config.optionalText("publicUrl");
  c.uploadPath = config.optionalText("uploadPath");
  return c;
}

S3Client makeClient(const S3Settings& settings, const S3Config& config, std::optional<std::string> endpoint,
                    std::string region) {
  const std::string target = endpoint ? *endpoint : defaultAwsEndpoint(region);
  // Without an endpoint override buckets are addressed as AWS does.
  const bool virtualHosted = !endpoint || isOssHost(endpointHost(target));
  return S3Client({target,
                   std::move(region),
                   virtualHosted,
                   {config.accessKeyId, config.secretAccessKey},
                   settings.transport,
                   settings.clock});
}

// The client every command but discovery uses.
S3Client profileClient(const S3Settings& settings, const S3Config& config) {
  return makeClient(settings, config,
                    clientEndpoint(normaliseEndpoint(config.endpoint), config.trimmedBucket()),
                    clientRegion(config.region));
}

ordered_json diagnosed(ordered_json result, const std::string& label, const S3Error& error,
                       const S3Config& config) {
  const Diagnosis d = diagnoseS3Failure(label, error, config.endpoint, config.region);
  result["message"] = d.message;
  if (d.detail) result["detail"] = *d.detail;
  if (d.hint) result["hint"] = *d.hint;
  if (!d.suspectFields.empty()) result["suspectFields"] = d.suspectFields;
  if (d.errorCode) result["errorCode"] = *d.errorCode;
  return result;
}

ordered_json testConnection(const S3Settings& settings, const S3Config& config) {
  const S3Client client = profileClient(settings, config);
  const std::string label = "连接测试";
  try {
    if (config.trimmedBucket().empty()) {
      // Without a bucket the credentials are still checked with the service.
      const size_t count = client.listBuckets().size();
      return {{"success", true},
              {"message", "连接成功，配置有效。已用当前密钥列出 " + std::to_string(count) + " 个 Bucket。"}};
    }
    client.headBucket(*config.bucket);
    return {{"success", true}, {"message", "连接成功，已确认可访问存储桶 \"" + *config.bucket + "\"。"}};
  } catch (const S3Error& error) {
    return diagnosed({{"success", false}}, label, error, config);
  }
}

std::string discoveryRegion(const std::string& provider, const S3Config& config) {
  const std::string region = clientRegion(config.region);
  if (region != "auto") return region;
  static const std::pair<const char*, const char*> defaults[] = {{"aws", "us-east-1"},
                                                                 {"qiniu", "cn-east-1"},
                                                                 {"aliyun", "cn-hangzhou"},
                                                                 {"tencent", "ap-guangzhou"},
                                                                 {"volcengine", "cn-beijing"}};
  for (const auto& [id, fallback] : defaults) {
    if (provider == id) return fallback;
  }
  return region;
}

std::optional<std::string> profileEndpoint(const S3Config& config) {
  if (trim(config.endpoint).empty()) return std::nullopt;
  return normaliseEndpoint(config.endpoint);
}

std::optional<std::string> discoveryEndpoint(const std::string& provider, const std::string& region,
                                             const S3Config& config) {
  if (provider == "aws") return std::nullopt;
  if (provider == "aliyun") return "https://oss." + std::string(kOssDomain);
  if (provider == "tencent") return "https://service.cos." + std::string(kCosDomain);
  if (provider == "qiniu" || provider == "volcengine" || provider == "cloudflare") {
    if (auto endpoint = profileEndpoint(config)) return endpoint;
    return suggestedEndpoint(provider, region);
  }
  return profileEndpoint(config);
}

ordered_json discoverBuckets(const S3Settings& settings, const S3Config& config,
                             const std::optional<std::string>& providerArg) {
  std::string provider = asciiLower(trim(providerArg.value_or("")));
  if (provider.empty()) provider = "custom";
  ordered_json result = {{"success", false}, {"buckets", ordered_json::array()}};
  if (trim(config.accessKeyId).empty() || trim(config.secretAccessKey).empty()) {
    result["message"] = "发现 Bucket 失败：Access Key 不能为空。";
    result["hint"] = "请先填写 AccessKey ID 和 AccessKey Secret。";
    result["suspectFields"] = ordered_json::array({"accessKeyId", "secretAccessKey"});
    return result;
  }
  const std::string region = discoveryRegion(provider, config);
  std::optional<std::string> endpoint = discoveryEndpoint(provider, region, config);
  if (endpoint) endpoint = clientEndpoint(*endpoint, "");

  std::vector<BucketInfo> listed;
  try {
    listed = makeClient(settings, config, endpoint, region).listBuckets();
  } catch (const S3Error& error) {
    return diagnosed(std::move(result), "发现 Bucket", error, config);
  }

  const std::string locationRequestRegion = provider == "aws" ? "us-east-1" : region;
  const S3Client locationClient = makeClient(settings, config, endpoint, locationRequestRegion);
  for (const BucketInfo& bucket : listed) {
    if (bucket.name.empty()) continue;
    std::optional<std::string> bucketRegion = bucket.region ? locationRegion(*bucket.region) : std::nullopt;
    if (!bucketRegion) {
      try {
        if (const auto constraint = locationClient.bucketLocation(bucket.name)) {
          bucketRegion = locationRegion(*constraint);
        }
      } catch (const S3Error&) {
        // A bucket whose location cannot be read keeps the fallback region.
      }
    }
    if (!bucketRegion && locationRequestRegion != "auto")
      bucketRegion = locationRegion(locationRequestRegion);
    std::optional<std::string> bucketEndpoint =
        bucketRegion ? suggestedEndpoint(provider, *bucketRegion) : std::nullopt;
    if (!bucketEndpoint) bucketEndpoint = profileEndpoint(config);

    ordered_json entry = {{"name", bucket.name}};
    if (bucketRegion) entry["region"] = *bucketRegion;
    if (bucketEndpoint) entry["endpoint"] = *bucketEndpoint;
    result["buckets"].push_back(std::move(entry));
  }
  result["success"] = true;
  result["message"] = "Bucket 列表已发现。";
  return result;
}

ordered_json fileEntry(const ObjectInfo& object) {
  return {{"key", object.key ? ordered_json(*object.key) : ordered_json(nullptr)},
          {"size", object.size ? ordered_json(*object.size) : ordered_json(nullptr)},
          {"lastModified", object.lastModified ? ordered_json(*object.lastModified) : ordered_json(nullptr)}};
}

ordered_json listFiles(const S3Settings& settings, const std::string& prefix, const S3Config& config) {
  ordered_json result = {{"success", false}, {"files", ordered_json::array()}};
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) {
    result["message"] = "列出远程 Vault 失败：Bucket Name 不能为空。";
    result["hint"] = "Bucket Name 不能为空。";
    result["suspectFields"] = ordered_json::array({"bucket"});
    return result;
  }
  const S3Client client = profileClient(settings, config);
  ordered_json files = ordered_json::array();
  try {
    // Every page: a caller that sees only the first thousand keys would take
    // the rest for deleted.
    std::optional<std::string> token;
    do {
      const ObjectPage page = client.listObjectsPage(bucket, prefix, token);
      for (const ObjectInfo& object : page.objects) files.push_back(fileEntry(object));
      if (page.nextToken && page.nextToken == token) {
        throw S3Error(S3FailureKind::Response, "listing repeated its continuation token");
      }
      token = page.nextToken;
    } while (token);
  } catch (const S3Error& error) {
    return diagnosed(std::move(result), "列出远程 Vault", error, config);
  }
  result["success"] = true;
  result["files"] = std::move(files);
  result["message"] = "列出成功";
  return result;
}

ordered_json downloadFile(const S3Settings& settings, const std::string& key, const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) return {{"success", false}, {"base64", ""}, {"message", "Bucket is required"}};
  std::string body;
  try {
    body = profileClient(settings, config).getObject(bucket, key);
  } catch (const S3Error& error) {
    const bool bodyLost = error.kind() == S3FailureKind::Response;
    return {{"success", false},
            {"base64", ""},
            {"message", bodyLost ? "Failed to read downloaded object body" : "Failed to download object"}};
  }
  return {{"success", true}, {"base64", encodeBase64(body)}};
}

ordered_json deleteFile(const S3Settings& settings, const std::string& key, const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) {
    return {{"success", false},
            {"message", "Bucket is required"},
            {"hint", "Bucket Name 不能为空。"},
            {"suspectFields", ordered_json::array({"bucket"})}};
  }
  try {
    profileClient(settings, config).deleteObject(bucket, key);
  } catch (const S3Error& error) {
    return diagnosed({{"success", false}}, "删除文件", error, config);
  }
  return {{"success", true}, {"message", "删除成功"}};
}

struct UploadPayload {
  std::string name;
  std::string type;
  std::optional<std::string> key;
  std::optional<std::string> buffer;
};

UploadPayload readUploadPayload(const CommandArgs& args) {
  const CommandArgs file = args.record("file");
  UploadPayload payload;
  payload.name = file.text("name");
  payload.type = file.text("type");
  // The page never needs the host to read a local file for it; honouring a
  // path would let page content send any file on the machine away.
  if (file.optionalText("path")) throw CommandError("Uploading from a local path is not supported");
  payload.key = file.optionalText("key");
  payload.buffer = file.optionalBytes("buffer");
  return payload;
}

std::string upload(const S3Settings& settings, const UploadPayload& payload, const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) throw CommandError("Bucket is required");
  const std::string key = payload.key && !trim(*payload.key).empty()
                              ? *payload.key
                              : generateUploadKey(config.uploadPath, payload.name, settings.clock());
  if (!payload.buffer) throw CommandError("No file content provided");
  const S3Client client = profileClient(settings, config);
  try {
    client.putObject(bucket, key, *payload.buffer, payload.type);
  } catch (const S3Error& error) {
    throw CommandError(kindText(error.kind()));
  }
  return publicObjectUrl(config.publicUrl, client.options().endpoint, bucket, key);
}

long environmentNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 ? value : fallback;
}

}  // namespace

S3Settings s3SettingsFromEnvironment() {
  S3Settings settings;
  settings.transport.connectTimeoutMs =
      environmentNumber("ZAREL_S3_CONNECT_TIMEOUT_MS", settings.transport.connectTimeoutMs);
  settings.transport.stallTimeoutSeconds =
      environmentNumber("ZAREL_S3_STALL_TIMEOUT_SECONDS", settings.transport.stallTimeoutSeconds);
  settings.clock = [] { return std::chrono::system_clock::now(); };
  return settings;
}

void registerS3Commands(CommandDispatcher& d, const S3Settings& settings) {
  d.addAsync("s3_test_connection",
             [settings](const CommandArgs& a) { return testConnection(settings, readConfig(a)); });
  d.addAsync("s3_discover_buckets", [settings](const CommandArgs& a) {
    const S3Config config = readConfig(a);
    return discoverBuckets(settings, config, a.optionalText("provider"));
  });
  d.addAsync("s3_list_files", [settings](const CommandArgs& a) {
    const std::string prefix = a.text("prefix");
    return listFiles(settings, prefix, readConfig(a));
  });
  d.addAsync("s3_download_file", [settings](const CommandArgs& a) {
    const std::string key = a.text("key");
    return downloadFile(settings, key, readConfig(a));
  });
  d.addAsync("s3_delete_file", [settings](const CommandArgs& a) {
    const std::string key = a.text("key");
    return deleteFile(settings, key, readConfig(a));
  });
  d.addAsync("s3_upload", [settings](const CommandArgs& a) {
    const UploadPayload payload = readUploadPayload(a);
    return ordered_json(upload(settings, payload, readConfig(a)));
  });
}

}  // namespace zarel
