#pragma once

#include <filesystem>
#include <string_view>

namespace zarel {

// Creates or truncates the file and writes `bytes` in place, for files the
// user picked in a save dialog (no temporary sibling appears beside them).
// Errors: OS error text.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zarel
