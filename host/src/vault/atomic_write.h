#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace zarel {

// Milliseconds since the Unix epoch; injectable so tests can pin the
// temporary file name.
using MillisClock = std::function<std::chrono::milliseconds()>;
std::chrono::milliseconds systemMillis();

// Creates the parent folder of `path` and all missing ancestors.
// Errors: "Missing parent path", OS error text.
void ensureParentDir(const std::filesystem::path& path);

// Writes `bytes` to a sibling "<name>.tmp.<millis>", flushes it to disk and
// renames it over `path`, so readers see the old file or the new one, never
// a partial one. On failure the temporary file is removed and the target is
// left as it was. Errors: "Missing parent path", "Invalid filename", clock
// error text, OS error text.
void writeAtomic(const std::filesystem::path& path, std::string_view bytes,
                 const MillisClock& clock = systemMillis);

}  // namespace zarel
