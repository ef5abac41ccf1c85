#pragma once

#include <filesystem>
#include <string>

namespace zarel {

inline constexpr const char* kProductName = "Zarel";
inline constexpr const char* kProductVersion = "1.0.12";
// Names the per-user application-data folder.
inline constexpr const char* kAppIdentifier = "app.zarel.desktop";

// The per-user application-data folder joined with the identifier, created
// with all missing parents. Throws CommandError with the shell or OS text.
std::filesystem::path resolveAppDataDir();

}  // namespace zarel
