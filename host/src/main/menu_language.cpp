/*
 * Chooses between Chinese and English texts for the menu and the tray. A stored string decides
 * first, then LANG, then Chinese; the tray's labels are picked out of the full menu set, so both
 * use the same wording.
 */
#include "main/menu_language.h"

#include <cstdlib>

#include "main/utf8.h"

namespace zarel {

MenuLanguage menuLanguageFor(const std::optional<std::string>& language) {
  // Two letters decide: "en", "en-GB" and "en_US.UTF-8" give English, while "EN" or "e" gives
  // Chinese.
  if (language && language->size() >= 2 && language->compare(0, 2, "en") == 0) {
    return MenuLanguage::English;
  }
  return MenuLanguage::Chinese;
}

MenuLanguage currentMenuLanguage(const KeyValueStore& store) {
  try {
    const nlohmann::json stored = store.getValue(kLanguageKey);
    // Any stored string ends the search, even one that names neither language; LANG is then not
    // read.
    if (stored.is_string()) return menuLanguageFor(stored.get<std::string>());
  } catch (const std::exception&) {
    // An unreadable store falls through to the environment.
  }
  const char* lang = std::getenv("LANG");
  if (lang && isValidUtf8(lang)) return menuLanguageFor(std::string(lang));
  return MenuLanguage::Chinese;
}

MenuLabels menuLabels(MenuLanguage language) {
  if (language == MenuLanguage::English) {
    // Texts fill MenuLabels by position, so a new field needs its text at the same place in both
    // lists.
    return {"Zarel",        "Lock Vault", "Switch Vault", "Hide",          "Hide Others",
            "Show All",     "Quit",       "Close Window", "File",          "Edit",
            "View",         "Reload",     "Force Reload", "Developer Tools", "Reset Zoom",
            "Zoom In",      "Zoom Out",   "Fullscreen",   "Show Window",   "Hide to Tray"};
  }
  return {"Zarel",    "锁定 Vault", "切换 Vault", "隐藏",       "隐藏其他", "显示全部", "退出",
          "关闭窗口", "文件",       "编辑",       "视图",       "刷新",     "强制刷新", "开发者工具",
          "重置缩放", "放大",       "缩小",       "全屏",       "显示窗口", "隐藏到托盘"};
}

TrayLabels trayLabels(MenuLanguage language) {
  const MenuLabels labels = menuLabels(language);
  return {labels.showWindow, labels.hideToTray, labels.quit};
}

}  // namespace zarel
