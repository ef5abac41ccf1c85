/*
 * Checks how the menu language is chosen: first the mapping from an optional language tag to
 * English or Chinese, then the lookup that feeds it, where a string stored under zarel-language
 * goes before the LANG variable. The second test changes LANG for the whole process and puts the
 * old value back at the end.
 */
#include "main/menu_language.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"

namespace zarel {
namespace {

TEST(MenuLanguage, EnglishOnlyForLanguagesStartingWithLowerCaseEn) {
  const std::vector<std::pair<std::optional<std::string>, MenuLanguage>> cases = {
      {"en-US", MenuLanguage::English}, {"en", MenuLanguage::English},
      {"en_GB.UTF-8", MenuLanguage::English}, {"EN", MenuLanguage::Chinese},
      {"e", MenuLanguage::Chinese}, {"zh-CN", MenuLanguage::Chinese},
      {"de_DE.UTF-8", MenuLanguage::Chinese}, {std::nullopt, MenuLanguage::Chinese},
  };
  for (const auto& [language, expected] : cases) {
    EXPECT_EQ(menuLanguageFor(language), expected) << language.value_or("<none>");
  }
}

TEST(MenuLanguage, TheStoredLanguageWinsOverLang) {
  testing::TempDir dir;
  KeyValueStore store([&] { return dir.path(); });
  // The pointer from getenv may go stale once setenv runs, so the text is copied; later the
  // pointer only tells whether LANG was set.
  const char* saved = std::getenv("LANG");
  const std::string savedLang = saved ? saved : "";

  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(currentMenuLanguage(store), MenuLanguage::English);
  store.setValue("zarel-language", "zh-CN");
  EXPECT_EQ(currentMenuLanguage(store), MenuLanguage::Chinese);
  store.setValue("zarel-language", 5);  // not a string: falls through to LANG
  EXPECT_EQ(currentMenuLanguage(store), MenuLanguage::English);
  EXPECT_EQ(trayLabels(MenuLanguage::English).quit, "Quit");
  EXPECT_EQ(trayLabels(MenuLanguage::Chinese).show, "显示窗口");

  if (saved) {
    setenv("LANG", savedLang.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
}

}  // namespace
}  // namespace zarel
