#pragma once

#include <optional>
#include <string>

#include "main/command_dispatcher.h"
#include "s3/http_transport.h"
#include "s3/s3_client.h"
#include "s3/sigv4.h"

namespace zarel {

// What every S3 command shares: transport limits and the signing clock.
struct S3Settings {
  TransportSettings transport;
  Clock clock;
};

// The largest `maxObjectMiB` a profile may set (64 GiB).
inline constexpr std::uint64_t kLargestMaxObjectMiB = 64 * 1024;

// The connection profile of a command's `config` argument.
struct S3Config {
  std::string endpoint;
  std::string accessKeyId;
  std::string secretAccessKey;
  std::optional<std::string> region;
  std::optional<std::string> bucket;
  std::optional<std::string> publicUrl;
  std::optional<std::string> uploadPath;
  // `maxObjectMiB`: the largest object a transfer moves.
  std::uint64_t maxObjectBytes = kDefaultMaxObjectBytes;

  std::string trimmedBucket() const;
};

// Whether the profile's bucket (trimmed) can be addressed; commands check it
// before building any address.
enum class BucketCheck { Usable, Blank, Invalid };
BucketCheck checkBucket(const S3Config& config);

S3Config readS3Config(const CommandArgs& args);

// A client for `endpoint` (AWS's own when absent) signing for `region`.
S3Client makeS3Client(const S3Settings& settings, const S3Config& config, const std::optional<std::string>& endpoint,
                      std::string region);

// The client every command but discovery uses: the profile's endpoint and region.
S3Client profileClient(const S3Settings& settings, const S3Config& config);

}  // namespace zarel
