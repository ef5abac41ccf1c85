#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zarel {

// prefix/yyyy/mm/dd/<id>.<extension>, the date local.
std::string generateUploadKey(const std::optional<std::string>& uploadPath, const std::string& fileName,
                              std::chrono::system_clock::time_point now, const std::string& id);

// 8 characters of a-z and 0-9 from the system's cryptographic source.
std::string randomUploadId();

// Where an uploaded object can be fetched: the profile's public URL when set,
// otherwise derived from the client endpoint. The key goes in unencoded.
std::string publicObjectUrl(const std::optional<std::string>& publicUrl, const std::string& clientEndpoint,
                            const std::string& bucket, const std::string& key);

}  // namespace zarel
