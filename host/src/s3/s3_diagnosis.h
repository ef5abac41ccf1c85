#pragma once

#include <optional>
#include <string>
#include <vector>

#include "s3/s3_client.h"

namespace zarel {

struct Diagnosis {
  std::string message;
  std::optional<std::string> detail;
  std::optional<std::string> hint;
  std::vector<std::string> suspectFields;
  std::optional<std::string> errorCode;
};

// Explains a failed request of the operation `label` ("连接测试", …) in terms
// of the profile fields a user can fix. Reads only endpoint and region.
Diagnosis diagnoseS3Failure(const std::string& label, const S3Error& error, const std::string& endpoint,
                            const std::optional<std::string>& region);

// A bucket name S3 does not allow, refused before any request.
Diagnosis diagnoseInvalidBucketName(const std::string& label);

}  // namespace zarel
