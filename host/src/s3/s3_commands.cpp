/*
 * Turns named commands into S3 requests and their outcomes into JSON envelopes. A handler reads
 * the connection profile from its arguments, the bucket and key are checked where the command
 * needs them, and a client is built for that one call. An S3Error comes back as `success: false`,
 * either explained in terms of profile fields or with just its status and code; upload differs,
 * answering a URL string and throwing CommandError. The handlers hold their own copy of the
 * settings, and settings made by s3SettingsFromEnvironment share one cancellation object, which
 * cancelS3Transfers fires.
 */
#include "s3/s3_commands.h"

#include <cstdlib>
#include <set>

#include "main/command_error.h"
#include "s3/s3_client.h"
#include "s3/s3_diagnosis.h"
#include "s3/s3_endpoint.h"
#include "s3/upload_naming.h"
#include "s3/vault_transfers.h"
#include "vault/base64.h"

namespace zarel {

using nlohmann::ordered_json;

namespace {

// Transfers of one batch in flight at once.
constexpr unsigned kBatchParallelism = 8;

// Used where a refusal is a plain message; the commands that diagnose their failures word the same
// refusal through diagnoseInvalidBucketName.
constexpr const char* kInvalidBucket = "Invalid bucket name";

// Lays a diagnosis over an envelope that already holds `success` and perhaps empty lists. Only the
// message is written unconditionally; an absent detail, hint or code, or an empty field list,
// leaves its key out, so a reader must test for the key and not for null.
ordered_json withDiagnosis(ordered_json result, const Diagnosis& d) {
  result["message"] = d.message;
  if (d.detail) result["detail"] = *d.detail;
  if (d.hint) result["hint"] = *d.hint;
  if (!d.suspectFields.empty()) result["suspectFields"] = d.suspectFields;
  if (d.errorCode) result["errorCode"] = *d.errorCode;
  return result;
}

// Hands over the endpoint and region as the profile holds them, not as a client adapted them,
// because the diagnosis compares the two settings the user can edit.
ordered_json diagnosed(ordered_json result, const std::string& label, const S3Error& error,
                       const S3Config& config) {
  return withDiagnosis(std::move(result), diagnoseS3Failure(label, error, config.endpoint, config.region));
}

// A refused HEAD has no error document to say why. The bucket's location
// is asked once more, in a request whose refusal carries the service's code.
S3Error withServiceCode(const S3Client& client, const std::string& bucket, const S3Error& error) {
  // Only a service answer without a code is worth a second request. A 404 is left alone because
  // the status rules already read it as a missing bucket, while a bare 403 matches no rule and
  // gains from the probe.
  if (error.kind() != S3FailureKind::Service || error.code() || error.status() == 404) return error;
  try {
    client.bucketLocation(bucket);
  } catch (const S3Error& probe) {
    // The probe's error takes over only if it brings a code. A probe that times out, or one that
    // succeeds, leaves the first error standing, since that is the failure being reported.
    if (probe.kind() == S3FailureKind::Service && probe.code()) return probe;
  }
  return error;
}

ordered_json testConnection(const S3Settings& settings, const S3Config& config) {
  const S3Client client = profileClient(settings, config);
  const std::string label = "连接测试";
  const std::string bucket = config.trimmedBucket();
  // The state of the bucket name picks the request: an invalid name is refused without one, a
  // usable name gets a HEAD, and a blank one leaves the switch for the bucket listing below.
  switch (checkBucket(config)) {
    case BucketCheck::Invalid:
      return withDiagnosis({{"success", false}}, diagnoseInvalidBucketName(label));
    case BucketCheck::Usable:
      // The bucket as sync will use it: trimmed.
      try {
        client.headBucket(bucket);
        return {{"success", true}, {"message", "连接成功，已确认可访问存储桶 \"" + bucket + "\"。"}};
      } catch (const S3Error& error) {
        return diagnosed({{"success", false}}, label, withServiceCode(client, bucket, error), config);
      }
    case BucketCheck::Blank:
      break;
  }
  try {
    // Without a bucket the credentials are still checked with the service.
    const size_t count = client.listBuckets().size();
    return {{"success", true},
            {"message", "连接成功，配置有效。已用当前密钥列出 " + std::to_string(count) + " 个 Bucket。"}};
  } catch (const S3Error& error) {
    return diagnosed({{"success", false}}, label, error, config);
  }
}

// A region set in the profile wins, without its "oss-" prefix; the table serves only "auto" or a
// blank setting. For example, a blank region with "aws" gives "us-east-1", while "cloudflare" has
// no row and keeps "auto".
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

// Picks the host to ask for the account's whole bucket list. For aws, aliyun and tencent the
// profile's endpoint is ignored: aws gets none and the other two a fixed service host. The next
// three prefer the profile and fall back to the pattern for their region, which for cloudflare is
// nothing, as suggestedEndpoint has no case for it. Other providers have the profile's endpoint or
// none.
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

// Lists the buckets, then settles a region and an endpoint for each in turn. The region comes from
// the listing, else from a location request, else from the region used for that request. Location
// requests run one after another, so a listing without regions costs one more request per named
// bucket.
ordered_json discoverBuckets(const S3Settings& settings, const S3Config& config,
                             const std::optional<std::string>& providerArg) {
  // Lowered and trimmed so that " AWS " matches "aws" in the comparisons below. A missing or blank
  // provider becomes "custom", which has no default region and no host pattern and so depends on
  // the profile's endpoint.
  std::string provider = asciiLower(trim(providerArg.value_or("")));
  if (provider.empty()) provider = "custom";
  ordered_json result = {{"success", false}, {"buckets", ordered_json::array()}};
  // Checked before any request is made; both fields are named as suspects even if only one of them
  // is blank.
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
    listed = makeS3Client(settings, config, endpoint, region).listBuckets();
  } catch (const S3Error& error) {
    return diagnosed(std::move(result), "发现 Bucket", error, config);
  }

  // For aws the location requests go through us-east-1 whatever region the profile names. The
  // choice also matters further down, where this region is the fallback for buckets that got none.
  const std::string locationRequestRegion = provider == "aws" ? "us-east-1" : region;
  const S3Client locationClient = makeS3Client(settings, config, endpoint, locationRequestRegion);
  for (const BucketInfo& bucket : listed) {
    if (bucket.name.empty()) continue;
    // A blank region in the listing comes back from locationRegion as nullopt and so leads to the
    // location request, just like a missing one.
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
    // S3 gives no location constraint for a bucket in us-east-1, and this fallback then supplies
    // that region for aws. "auto" is no place a bucket can be in, so it is not recorded and the
    // entry goes without a region.
    if (!bucketRegion && locationRequestRegion != "auto")
      bucketRegion = locationRegion(locationRequestRegion);
    // The pattern for the bucket's own region comes first, since the buckets of one account may
    // lie in different regions. The profile's endpoint covers providers without a pattern and
    // region names unfit for a host name.
    std::optional<std::string> bucketEndpoint =
        bucketRegion ? suggestedEndpoint(provider, *bucketRegion) : std::nullopt;
    if (!bucketEndpoint) bucketEndpoint = profileEndpoint(config);

    ordered_json entry = {{"name", bucket.name}};
    if (bucketRegion) entry["region"] = *bucketRegion;
    if (bucketEndpoint) entry["endpoint"] = *bucketEndpoint;
    result["buckets"].push_back(std::move(entry));
  }
  // Set only once the loop is through; an account without buckets is a success with an empty list.
  result["success"] = true;
  result["message"] = "Bucket 列表已发现。";
  return result;
}

// All three keys are present in every entry: a value the service left out becomes JSON null,
// unlike the optional keys of a diagnosis, which are omitted.
ordered_json fileEntry(const ObjectInfo& object) {
  return {{"key", object.key ? ordered_json(*object.key) : ordered_json(nullptr)},
          {"size", object.size ? ordered_json(*object.size) : ordered_json(nullptr)},
          {"lastModified", object.lastModified ? ordered_json(*object.lastModified) : ordered_json(nullptr)}};
}

// A listing of at most a million keys (S3 gives 1,000 a page); more is no
// vault's, and would hold memory without end.
constexpr size_t kMaxListingPages = 1000;
// Limits files and common prefixes together, and holds even if a service packs more than 1,000
// keys into a page and so stays below the page limit.
constexpr size_t kMaxListedEntries = 1'000'000;

// The envelope passed in still has its empty `files` array, because listFiles gathers entries in
// separate arrays. A listing that was cut short therefore returns no partial list that could be
// taken for a complete one.
ordered_json endlessListing(ordered_json result, const std::string& detail) {
  result["message"] = "列出远程 Vault 失败：服务返回的对象列表没有尽头。";
  result["detail"] = detail;
  result["hint"] = "这通常是存储服务或其前面的代理出了问题；请确认 Endpoint 指向真正的 S3 兼容服务。";
  result["suspectFields"] = ordered_json::array({"endpoint"});
  return result;
}

// With a delimiter the answer also names the common prefixes ("prefixes"),
// so that a listing of "vaults/" by "/" costs a request per page of vault
// folders instead of one per thousand objects inside them.
ordered_json listFiles(const S3Settings& settings, const std::string& prefix,
                       const std::optional<std::string>& delimiter, const S3Config& config) {
  ordered_json result = {{"success", false}, {"files", ordered_json::array()}};
  const std::string bucket = config.trimmedBucket();
  switch (checkBucket(config)) {
    case BucketCheck::Blank:
      result["message"] = "列出远程 Vault 失败：Bucket Name 不能为空。";
      result["hint"] = "Bucket Name 不能为空。";
      result["suspectFields"] = ordered_json::array({"bucket"});
      return result;
    case BucketCheck::Invalid:
      return withDiagnosis(std::move(result), diagnoseInvalidBucketName("列出远程 Vault"));
    case BucketCheck::Usable:
      break;
  }
  const S3Client client = profileClient(settings, config);
  ordered_json files = ordered_json::array();
  ordered_json prefixes = ordered_json::array();
  try {
    // Every page: a caller that sees only the first thousand keys would take
    // the rest for deleted. A listing that never ends, or comes back to a
    // page it gave before, is stopped with what it has cost so far.
    std::optional<std::string> token;
    // Keeps every token answered so far, not just the last, so that a loop over several pages is
    // caught too: after tokens A, B, A the third insert fails.
    std::set<std::string> tokensSeen;
    size_t pages = 0;
    do {
      // Counted before the request: page 1,000 is still fetched, and the 1,001st is refused
      // without being asked for.
      if (++pages > kMaxListingPages) {
        return endlessListing(std::move(result), "列表超过 " + std::to_string(kMaxListingPages) + " 页仍未结束，已停止读取。");
      }
      const ObjectPage page = client.listObjectsPage(bucket, prefix, token, delimiter);
      for (const ObjectInfo& object : page.objects) files.push_back(fileEntry(object));
      for (const std::string& common : page.commonPrefixes) prefixes.push_back(common);
      // Tested after a whole page has been added, so the arrays can pass the limit by up to one
      // page before the listing stops. Exactly 1,000,000 entries are still accepted.
      if (files.size() + prefixes.size() > kMaxListedEntries) {
        return endlessListing(std::move(result), "列表超过 " + std::to_string(kMaxListedEntries) + " 项，已停止读取。");
      }
      if (page.nextToken && !tokensSeen.insert(*page.nextToken).second) {
        return endlessListing(std::move(result),
                              "服务再次给出了之前用过的续页标记（continuation token），列表会无限循环，已停止读取。");
      }
      token = page.nextToken;
    } while (token);
  } catch (const S3Error& error) {
    return diagnosed(std::move(result), "列出远程 Vault", error, config);
  }
  result["success"] = true;
  // Only a listing read to its last page replaces the empty array; each earlier return leaves it
  // as it was.
  result["files"] = std::move(files);
  // The key tells the caller that grouping was asked for: it is there, perhaps empty, whenever a
  // delimiter was given, and missing otherwise.
  if (delimiter) result["prefixes"] = std::move(prefixes);
  result["message"] = "列出成功";
  return result;
}

// What a failed object request adds to its envelope: the status and the
// service's code, so that a missing object (404, NoSuchKey) reads apart from
// a failure worth another try.
void addFailureCause(ordered_json& result, const S3Error& error) {
  // Zero is no HTTP status, so the key is left out instead of reporting a number no service sent.
  if (error.status() != 0) result["status"] = error.status();
  if (error.code()) result["errorCode"] = *error.code();
}

// Returns the body as base64 inside the envelope. Refusals and failures carry an empty `base64`,
// so the key can be read either way, but only `success` tells an empty object from a failed
// download.
ordered_json downloadFile(const S3Settings& settings, const std::string& key,
                          const std::optional<std::string>& ifNoneMatch, const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) return {{"success", false}, {"base64", ""}, {"message", "Bucket is required"}};
  if (!isValidBucketName(bucket)) return {{"success", false}, {"base64", ""}, {"message", kInvalidBucket}};
  if (key.empty()) return {{"success", false}, {"base64", ""}, {"message", "Object key is required"}};
  FetchedObject object;
  try {
    object = profileClient(settings, config).getObject(bucket, key, ifNoneMatch);
  } catch (const S3Error& error) {
    // Chooses the wording only: a failure of kind Response is reported as a body that could not be
    // read, any other as a failed download. Status and code are added in both cases.
    const bool bodyLost = error.kind() == S3FailureKind::Response;
    ordered_json result = {
        {"success", false},
        {"base64", ""},
        {"message", bodyLost ? "Failed to read downloaded object body" : "Failed to download object"}};
    addFailureCause(result, error);
    return result;
  }
  ordered_json result = {{"success", true}, {"base64", encodeBase64(object.body)}};
  if (object.etag) result["etag"] = *object.etag;
  // Written only when true. A caller that sent `ifNoneMatch` must look here before taking an empty
  // body for an empty object.
  if (object.notModified) result["notModified"] = true;
  return result;
}

// S3 also answers success when asked to delete a key that holds nothing, so a successful envelope
// does not prove that the object was there before.
ordered_json deleteFile(const S3Settings& settings, const std::string& key, const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) {
    return {{"success", false},
            {"message", "Bucket is required"},
            {"hint", "Bucket Name 不能为空。"},
            {"suspectFields", ordered_json::array({"bucket"})}};
  }
  if (!isValidBucketName(bucket)) return withDiagnosis({{"success", false}}, diagnoseInvalidBucketName("删除文件"));
  // An empty key names the bucket: DELETE would remove the bucket itself.
  if (key.empty()) return {{"success", false}, {"message", "Object key is required"}};
  try {
    profileClient(settings, config).deleteObject(bucket, key);
  } catch (const S3Error& error) {
    return diagnosed({{"success", false}}, "删除文件", error, config);
  }
  return {{"success", true}, {"message", "删除成功"}};
}

// Asks whether an object exists, so a missing one is a valid answer and not a failure: `success`
// says whether the question was answered, `exists` what the answer was.
ordered_json headObject(const S3Settings& settings, const std::string& key, const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) return {{"success", false}, {"message", "Bucket is required"}};
  if (!isValidBucketName(bucket)) return {{"success", false}, {"message", kInvalidBucket}};
  if (key.empty()) return {{"success", false}, {"message", "Object key is required"}};
  try {
    const ObjectHead head = profileClient(settings, config).headObject(bucket, key);
    ordered_json result = {{"success", true}, {"exists", true}, {"size", head.size}};
    if (head.etag) result["etag"] = *head.etag;
    return result;
  } catch (const S3Error& error) {
    // Has to come before the failure envelope; otherwise a missing object would look like a
    // request worth repeating. No size or etag is given, as there is nothing to describe.
    if (error.status() == 404) return {{"success", true}, {"exists", false}};
    ordered_json result = {{"success", false}, {"message", "Failed to read object metadata"}};
    addFailureCause(result, error);
    return result;
  }
}

// The fields of the `file` argument. A missing or blank `key` asks for a generated one, which is
// the only use of `name`. `buffer` holds the content itself and is optional only for reading:
// upload refuses a payload without it, while an empty buffer that is present passes.
struct UploadPayload {
  std::string name;
  std::string type;
  std::optional<std::string> key;
  std::optional<std::string> buffer;
};

// A `path` is refused even when a `buffer` comes with it, and before any request is made, since
// the handler calls this ahead of upload.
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

// A generated key that names no stored object yet, so that an upload never
// replaces an earlier one. A service that will not say (no read permission)
// gets the random key: two alike are as likely as guessing 8 of 36 letters.
std::string freshUploadKey(const S3Client& client, const std::string& bucket, const S3Settings& settings,
                           const S3Config& config, const std::string& fileName) {
  constexpr int kTries = 4;
  // Each try draws a new random id and asks for the object. An answer means that the key is taken
  // and the loop goes on; any S3Error, a timeout as much as a 404, returns the key. The throw
  // below is reached only after four taken keys in a row.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string key = generateUploadKey(config.uploadPath, fileName, settings.clock(), randomUploadId());
    try {
      client.headObject(bucket, key);
    } catch (const S3Error&) {
      return key;
    }
  }
  throw CommandError("Could not choose an unused upload key");
}

// Stores the buffer and returns the object's public URL. The answer is a bare string with no place
// for a success flag, so failures leave as CommandError.
std::string upload(const S3Settings& settings, const UploadPayload& payload, const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) throw CommandError("Bucket is required");
  if (!isValidBucketName(bucket)) throw CommandError(kInvalidBucket);
  if (!payload.buffer) throw CommandError("No file content provided");
  const S3Client client = profileClient(settings, config);
  // A key of nothing but blanks counts as none. A real one is used exactly as sent, outer spaces
  // included, and may replace an existing object, since only generated keys are checked for being
  // free.
  const bool keyGiven = payload.key && !trim(*payload.key).empty();
  try {
    const std::string key = keyGiven ? *payload.key : freshUploadKey(client, bucket, settings, config, payload.name);
    client.putObject(bucket, key, RequestBody::of(*payload.buffer), payload.type);
    // Built from the endpoint in the client's options, not from the text in the profile.
    return publicObjectUrl(config.publicUrl, client.options().endpoint, bucket, key);
  } catch (const S3Error& error) {
    throw CommandError(error.summary());
  }
}

// Made on first use and kept until the process ends; the language makes the initialisation of a
// local static safe against concurrent first calls. Every caller gets the same object, so one
// cancel reaches all settings that hold it.
const std::shared_ptr<TransferCancellation>& processCancellation() {
  static const auto cancellation = std::make_shared<TransferCancellation>();
  return cancellation;
}

// Takes the value only if the whole text is a positive decimal number: "1500" gives 1500, while
// "0", "-5" and "30s" give the fallback. A number too large for a long is accepted as the largest
// long, which is what strtol returns for it.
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
  // The fallbacks are the values the fresh settings object already holds, so the defaults are not
  // repeated here.
  settings.transport.connectTimeoutMs =
      environmentNumber("ZAREL_S3_CONNECT_TIMEOUT_MS", settings.transport.connectTimeoutMs);
  settings.transport.stallTimeoutSeconds =
      environmentNumber("ZAREL_S3_STALL_TIMEOUT_SECONDS", settings.transport.stallTimeoutSeconds);
  settings.transport.deadlineMs = environmentNumber("ZAREL_S3_DEADLINE_MS", settings.transport.deadlineMs);
  settings.transport.cancellation = processCancellation();
  // A function and not a fixed time, because freshUploadKey asks for the current time at each try.
  settings.clock = [] { return std::chrono::system_clock::now(); };
  return settings;
}

// Acts on the shared object itself and needs no list of clients. Called before any settings exist,
// it creates the object and cancels it, and settings made later receive it in that state.
void cancelS3Transfers() { processCancellation()->cancel(); }

// The lambdas capture the settings by value because they run after this function has returned,
// when the caller's reference may no longer be valid. The copies still point to the same
// cancellation object.
void registerS3Commands(CommandDispatcher& d, const S3Settings& settings, const VaultFiles& vault) {
  d.addAsync("s3_test_connection",
             [settings](const CommandArgs& a) { return testConnection(settings, readS3Config(a)); });
  d.addAsync("s3_discover_buckets", [settings](const CommandArgs& a) {
    const S3Config config = readS3Config(a);
    return discoverBuckets(settings, config, a.optionalText("provider"));
  });
  d.addAsync("s3_list_files", [settings](const CommandArgs& a) {
    const std::string prefix = a.text("prefix");
    // An empty delimiter is none, as S3 itself reads it.
    std::optional<std::string> delimiter = a.optionalText("delimiter");
    if (delimiter && delimiter->empty()) delimiter.reset();
    return listFiles(settings, prefix, delimiter, readS3Config(a));
  });
  d.addAsync("s3_download_file", [settings](const CommandArgs& a) {
    const std::string key = a.text("key");
    const std::optional<std::string> ifNoneMatch = a.optionalText("ifNoneMatch");
    return downloadFile(settings, key, ifNoneMatch, readS3Config(a));
  });
  d.addAsync("s3_head_object", [settings](const CommandArgs& a) {
    const std::string key = a.text("key");
    return headObject(settings, key, readS3Config(a));
  });
  d.addAsync("s3_delete_file", [settings](const CommandArgs& a) {
    const std::string key = a.text("key");
    return deleteFile(settings, key, readS3Config(a));
  });
  d.addAsync("s3_upload", [settings](const CommandArgs& a) {
    const UploadPayload payload = readUploadPayload(a);
    // Wrapped as a JSON string, not an envelope: a page that looks for `success` in this answer
    // finds none.
    return ordered_json(upload(settings, payload, readS3Config(a)));
  });
  // The worker object is made once per registration and not per command call.
  registerVaultTransferCommands(d, settings, vault, std::make_shared<TransferWorkers>(kBatchParallelism));
}

}  // namespace zarel
