#include "main/app_identity.h"

#include <cstdlib>

#include "main/command_error.h"
#include "vault/os_error.h"

namespace zarel {

namespace {

std::filesystem::path dataHome() {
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

std::filesystem::path resolveAppDataDir() {
  std::filesystem::path dir = dataHome() / kAppIdentifier;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    throw CommandError(osErrorText(ec));
  }
  return dir;
}

}  // namespace zarel
