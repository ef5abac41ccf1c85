#pragma once

#include <optional>
#include <string>

#include "store/key_value_store.h"

namespace zarel {

// The host store key the page copies its language choice into.
inline constexpr const char* kLanguageKey = "zarel-language";

enum class MenuLanguage { Chinese, English };

// English when the language starts with "en" (case-sensitive), else Chinese.
MenuLanguage menuLanguageFor(const std::optional<std::string>& language);

// The stored "zarel-language" when it is a string, else the LANG variable.
MenuLanguage currentMenuLanguage(const KeyValueStore& store);

// Every text of the application menu and the tray in one language.
struct MenuLabels {
  std::string application;
  std::string lockVault;
  std::string switchVault;
  std::string hide;
  std::string hideOthers;
  std::string showAll;
  std::string quit;
  std::string closeWindow;
  std::string file;
  std::string edit;
  std::string view;
  std::string reload;
  std::string forceReload;
  std::string developerTools;
  std::string resetZoom;
  std::string zoomIn;
  std::string zoomOut;
  std::string fullscreen;
  std::string showWindow;
  std::string hideToTray;
};
MenuLabels menuLabels(MenuLanguage language);

struct TrayLabels {
  std::string show;
  std::string hide;
  std::string quit;
};
TrayLabels trayLabels(MenuLanguage language);

}  // namespace zarel
