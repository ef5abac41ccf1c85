#pragma once

#include <optional>
#include <string>

#include "store/key_value_store.h"

namespace zarel {

enum class MenuLanguage { Chinese, English };

// English when the language starts with "en" (case-sensitive), else Chinese.
MenuLanguage menuLanguageFor(const std::optional<std::string>& language);

// The stored "zarel-language" when it is a string, else the LANG variable.
MenuLanguage currentMenuLanguage(const KeyValueStore& store);

struct TrayLabels {
  std::string show;
  std::string hide;
  std::string quit;
};
TrayLabels trayLabels(MenuLanguage language);

}  // namespace zarel
