/*
 * Picks the per-user data folder from the environment and creates or tightens it on each call,
 * without caching the result.
 */
#include "main/app_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "main/command_error.h"
#include "vault/os_error.h"

namespace zarel {

namespace {

std::filesystem::path dataHome() {
  // A relative value is ignored, as the XDG base directory rules ask, and the next variable is
  // tried.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return xdg;
  }
  if (const char* appData = std::getenv("APPDATA"); appData && *appData) {
    return appData;
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    throw CommandError("Unable to determine the application data folder: HOME is not set");
  }
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace

void createPrivateFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) throw CommandError(osErrorText(ec));
  // Creating with 0700 leaves no moment when others could enter; an existing entry is accepted
  // here and examined below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw CommandError(osErrorText(errno));
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) throw CommandError(osErrorText(errno));
  // EEXIST also covers a plain file, hence this check. Below, a folder with mode 0755 has bits in
  // 077 and becomes 0700.
  if (!S_ISDIR(info.st_mode)) throw CommandError(osErrorText(ENOTDIR));
  // A folder made by an earlier version may be open to others: close it.
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), info.st_mode & 0700) != 0) {
    throw CommandError(osErrorText(errno));
  }
}

std::filesystem::path resolveAppDataDir() {
  std::filesystem::path dir = dataHome() / kAppIdentifier;
  createPrivateFolder(dir);
  return dir;
}

}  // namespace zarel
