/*
 * Chooses the menu language from the stored setting, then the environment, then Chinese, and
 * supplies the tray texts for it.
 */
#include "main/menu_language.h"

#include <cstdlib>

#include "main/utf8.h"

namespace zarel {

MenuLanguage menuLanguageFor(const std::optional<std::string>& language) {
  // "en_US.UTF-8" gives English, while "e" and "EN" give Chinese.
  if (language && language->size() >= 2 && language->compare(0, 2, "en") == 0) {
    return MenuLanguage::English;
  }
  return MenuLanguage::Chinese;
}

MenuLanguage currentMenuLanguage(const KeyValueStore& store) {
  try {
    const nlohmann::json stored = store.getValue("zarel-language");
    // A stored string settles the choice: "fr" gives Chinese without a look at LANG.
    if (stored.is_string()) return menuLanguageFor(stored.get<std::string>());
  } catch (const std::exception&) {
    // An unreadable store falls through to the environment.
  }
  const char* lang = std::getenv("LANG");
  if (lang && isValidUtf8(lang)) return menuLanguageFor(std::string(lang));
  return MenuLanguage::Chinese;
}

TrayLabels trayLabels(MenuLanguage language) {
  if (language == MenuLanguage::English) return {"Show Window", "Hide to Tray", "Quit"};
  return {"显示窗口", "隐藏到托盘", "退出"};
}

}  // namespace zarel
