#pragma once

#include <filesystem>
#include <string>

namespace zarel {

// All bytes of a file. Errors: OS error text.
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace zarel
