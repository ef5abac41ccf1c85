#pragma once

#include <filesystem>
#include <string>

namespace zarel {

inline constexpr const char* kProductName = "Zarel";
// From the repository's VERSION file, which the page is built from too.
inline constexpr const char* kProductVersion = ZAREL_VERSION;
// Names the per-user application-data folder.
inline constexpr const char* kAppIdentifier = "app.zarel.desktop";

// The per-user application-data folder joined with the identifier, created
// with all missing parents, private to its owner (see createPrivateFolder).
// Throws CommandError with the shell or OS text.
std::filesystem::path resolveAppDataDir();

// Creates the folder (and its missing parents, with the usual permissions)
// so that only its owner can enter it; an existing folder that others could
// enter is closed to them. Errors: OS error text.
void createPrivateFolder(const std::filesystem::path& dir);

}  // namespace zarel
