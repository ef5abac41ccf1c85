/*
 * Reads the connection profile from an S3 command's `config` argument and builds the client that
 * signs and sends with it. A command reads the profile first and then asks for a client. The
 * bucket is not kept in the client, so it is trimmed and checked separately.
 */
#include "s3/s3_profile.h"

#include "s3/s3_endpoint.h"

namespace zarel {

std::string S3Config::trimmedBucket() const { return trim(bucket.value_or("")); }

BucketCheck checkBucket(const S3Config& config) {
  const std::string bucket = config.trimmedBucket();
  if (bucket.empty()) return BucketCheck::Blank;
  return isValidBucketName(bucket) ? BucketCheck::Usable : BucketCheck::Invalid;
}

S3Config readS3Config(const CommandArgs& args) {
  const CommandArgs config = args.record("config");
  S3Config c;
  c.endpoint = config.text("endpoint");
  c.accessKeyId = config.text("accessKeyId");
  c.secretAccessKey = config.text("secretAccessKey");
  c.region = config.optionalText("region");
  c.bucket = config.optionalText("bucket");
  c.publicUrl = config.optionalText("publicUrl");
  c.uploadPath = config.optionalText("uploadPath");
  // An absent count keeps the default. At the limit the product is 65536 * 1024 * 1024 = 2^36
  // bytes, well within 64 bits.
  if (const auto mib = config.optionalCount("maxObjectMiB", kLargestMaxObjectMiB)) c.maxObjectBytes = *mib * 1024 * 1024;
  return c;
}

S3Client makeS3Client(const S3Settings& settings, const S3Config& config, const std::optional<std::string>& endpoint,
                      std::string region) {
  // Worked out before `region` is moved into the client below.
  const std::string target = endpoint ? *endpoint : defaultAwsEndpoint(region);
  // Without an endpoint override buckets are addressed as AWS does.
  const bool virtualHosted = !endpoint || isOssHost(endpointHost(target));
  return S3Client({target,
                   std::move(region),
                   virtualHosted,
                   {config.accessKeyId, config.secretAccessKey},
                   settings.transport,
                   settings.clock,
                   config.maxObjectBytes});
}

// An endpoint is passed in every case, so here only an OSS host turns on virtual hosting.
S3Client profileClient(const S3Settings& settings, const S3Config& config) {
  return makeS3Client(settings, config, clientEndpoint(normaliseEndpoint(config.endpoint), config.trimmedBucket()),
                      clientRegion(config.region));
}

}  // namespace zarel
