/*
 * Checks what AppCommands does for each command id and what the menu tree offers. The fixture
 * supplies the critical-operation state, an event recorder, a recording window and callbacks that
 * note exits and saves; a test runs an id and then compares these records with what it expects.
 * The records build up over a test, so a test that runs many cases clears them in between. The
 * menu test needs no fixture, since it only inspects the trees built from the labels.
 */
#include "main/app_commands.h"

#include <gtest/gtest.h>

#include "main/app_menu.h"
#include "test_support.h"

namespace zarel {
namespace {

using nlohmann::json;

// The window as the commands see it, every call written down.
class RecordingWindow : public AppWindow {
 public:
  void hide() override { calls.push_back("hide"); }
  void showAndFocus() override { calls.push_back("show"); }
  void requestClose() override { calls.push_back("close"); }
  void minimize() override { calls.push_back("minimize"); }
  std::optional<bool> isMaximized() const override { return maximized; }
  // Records the request but leaves `maximized` as it was, so a second toggle sees the same state
  // unless the test changes it. setFullscreen works the same way.
  void setMaximized(bool on) override { calls.push_back(on ? "maximize" : "restore"); }
  std::optional<bool> isFullscreen() const override { return fullscreen; }
  void setFullscreen(bool on) override { calls.push_back(on ? "fullscreen on" : "fullscreen off"); }
  void setMenuBarVisible(bool visible) override { calls.push_back(visible ? "menu shown" : "menu hidden"); }
  void runScript(const std::string& script) override { calls.push_back("script: " + script); }
  void openDevTools() override { calls.push_back("devtools"); }

  std::vector<std::string> calls;
  // An empty optional stands for a state that cannot be read. The default of false is why the
  // table in the first test expects both toggles to turn on.
  std::optional<bool> maximized = false;
  std::optional<bool> fullscreen = false;
};

// Builds commands over shared records, with a window that may be null. The callbacks capture
// `this`, so the commands must not be run after the fixture is gone.
class AppCommandsTest : public ::testing::Test {
 protected:
  AppCommands commandsFor(AppWindow* window) {
    return AppCommands(critical_, events_, window, [this](int code) { exits_.push_back(code); },
                       [this](std::function<void()> then) {
                         // Counts the request and continues at once, as if the page had finished
                         // saving. Without the call to `then`, a reload's script would never reach
                         // the window's records.
                         saves_ += 1;
                         then();
                       });
  }

  CriticalOperationState critical_;
  testing::RecordingEvents events_;
  RecordingWindow window_;
  std::vector<int> exits_;
  int saves_ = 0;
};

// What each id does with no critical operation, and whether one refuses it.
struct Row {
  std::string id;
  std::vector<std::string> calls;
  std::vector<std::string> events;
  // True for ids that must do nothing but send the refusal event while a critical operation is
  // active.
  bool refusedWhenCritical;
};

TEST_F(AppCommandsTest, EachIdHasItsFixedActionAndTheGuardedOnesAreRefusedDuringACriticalOperation) {
  const std::string reload = "script: window.location.reload()";
  // An id is matched as a name and not run as script: "window.location.reload()" given as an id
  // expects no call and no event.
  const std::vector<Row> rows = {
      {"lock-vault", {}, {"lock-vault"}, true},
      {"switch-vault", {}, {"switch-vault"}, true},
      {"hide", {"hide"}, {}, false},
      {"hide-others", {"hide"}, {}, false},
      {"show-all", {"show"}, {}, false},
      {"quit", {}, {}, true},
      {"close-window", {"close"}, {}, true},
      {"reload", {reload}, {}, true},
      {"force-reload", {reload}, {}, true},
      {"toggle-devtools", {"devtools"}, {}, false},
      {"reset-zoom", {"script: document.documentElement.style.zoom = '1'"}, {}, false},
      {"zoom-in", {"script: " + zoomScript(0.1)}, {}, false},
      {"zoom-out", {"script: " + zoomScript(-0.1)}, {}, false},
      {"fullscreen", {"fullscreen on"}, {}, false},
      {"undo", {"script: document.execCommand('undo')"}, {}, false},
      {"redo", {"script: document.execCommand('redo')"}, {}, false},
      {"select-all", {"script: document.execCommand('selectAll')"}, {}, false},
      {"minimize-window", {"minimize"}, {}, false},
      {"toggle-maximize-window", {"maximize"}, {}, false},
      {"open-project-docs", {"script: window.dispatchEvent(new CustomEvent('zarel-open-project-docs'))"}, {}, false},
      {"window.location.reload()", {}, {}, false},
      {"", {}, {}, false},
  };
  // The second pass repeats the whole table with an operation active, so unguarded ids must give
  // the same result both times.
  for (const bool active : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.id + (active ? " during a critical operation" : ""));
      critical_.set(active, active ? std::optional<std::string>("Uploading vault") : std::nullopt);
      // The fixture lives for the whole test, so what the previous row left behind would otherwise
      // count against this one.
      window_.calls.clear();
      events_.sent.clear();
      exits_.clear();
      commandsFor(&window_).run(row.id);
      if (active && row.refusedWhenCritical) {
        EXPECT_TRUE(window_.calls.empty());
        EXPECT_TRUE(exits_.empty());
        // An assertion that ends the test on failure, because the next lines index the first
        // event.
        ASSERT_EQ(events_.sent.size(), 1u);
        EXPECT_EQ(events_.sent[0].first, "critical-operation-blocked");
        // The payload repeats the refused id and the reason given to critical_.set, so the page
        // can tell which action was stopped and why.
        EXPECT_EQ(events_.sent[0].second, (json{{"action", row.id}, {"reason", "Uploading vault"}}));
        continue;
      }
      EXPECT_EQ(window_.calls, row.calls);
      std::vector<std::string> names;
      for (const auto& [name, payload] : events_.sent) {
        names.push_back(name);
        // Events from commands that were carried out have a null payload; only the refusal carries
        // data.
        EXPECT_EQ(payload, json(nullptr));
      }
      EXPECT_EQ(names, row.events);
      // Only "quit" may exit, once and with code 0. It expects no window call and no event.
      EXPECT_EQ(exits_, row.id == "quit" ? std::vector<int>{0} : std::vector<int>{});
    }
  }
}

// Each reload id asks for a save of its own, hence 2. That the script follows once the save
// continues is covered by the table above.
TEST_F(AppCommandsTest, AReloadWaitsForThePageToSave) {
  commandsFor(&window_).run("reload");
  commandsFor(&window_).run("force-reload");
  EXPECT_EQ(saves_, 2);
}

// One AppCommands object serves all four runs while the window's state changes in between, so the
// state has to be read at each run and not kept from construction. True gives "fullscreen off" and
// "restore"; an empty state gives "fullscreen on" and "maximize".
TEST_F(AppCommandsTest, TogglesFollowTheWindowAndAnUnreadableStateTurnsThemOn) {
  AppCommands commands = commandsFor(&window_);
  window_.fullscreen = true;
  window_.maximized = true;
  commands.run("fullscreen");
  commands.run("toggle-maximize-window");
  window_.fullscreen.reset();
  window_.maximized.reset();
  commands.run("fullscreen");
  commands.run("toggle-maximize-window");
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"fullscreen off", "restore", "fullscreen on", "maximize"}));
}

// The active operation makes this stricter: with a window, "lock-vault" would send
// "critical-operation-blocked", but without one even that refusal must stay unsent.
TEST_F(AppCommandsTest, WithoutAWindowNothingHappens) {
  AppCommands commands = commandsFor(nullptr);
  critical_.set(true, "Uploading vault");
  for (const char* id : {"lock-vault", "quit", "reload", "zoom-in"}) commands.run(id);
  EXPECT_TRUE(events_.sent.empty());
  EXPECT_TRUE(exits_.empty());
}

TEST(AppMenu, TheTreeHasItsLabelsAndShortcutsInBothLanguages) {
  // Returns a pointer into the given tree, or null when no entry has the id. The loops bind by
  // reference, since the address of a copy would dangle, and the tree must outlive the result.
  const auto lookup = [](const std::vector<Submenu>& tree, const std::string& id) -> const MenuEntry* {
    for (const auto& submenu : tree) {
      for (const auto& entry : submenu.entries) {
        if (entry.id == id) return &entry;
      }
    }
    return nullptr;
  };
  const auto english = appMenuTree(menuLabels(MenuLanguage::English));
  const auto chinese = appMenuTree(menuLabels(MenuLanguage::Chinese));
  std::vector<std::string> titles;
  for (const auto& submenu : chinese) titles.push_back(submenu.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Zarel", "文件", "编辑", "视图"}));
  EXPECT_EQ(english[0].title, "Zarel");

  // Each row holds the id, the English label, the Chinese label and the shortcut; an empty
  // shortcut means the entry shows none.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> items = {
      {"lock-vault", "Lock Vault", "锁定 Vault", "Ctrl+L"},
      {"switch-vault", "Switch Vault", "切换 Vault", ""},
      {"hide", "Hide", "隐藏", "Ctrl+H"},
      {"hide-others", "Hide Others", "隐藏其他", "Ctrl+Shift+H"},
      {"show-all", "Show All", "显示全部", ""},
      {"quit", "Quit", "退出", "Ctrl+Q"},
      {"close-window", "Close Window", "关闭窗口", "Ctrl+W"},
      {"reload", "Reload", "刷新", "Ctrl+R"},
      {"force-reload", "Force Reload", "强制刷新", "Ctrl+Shift+R"},
      {"toggle-devtools", "Developer Tools", "开发者工具", "Ctrl+Shift+I"},
      {"reset-zoom", "Reset Zoom", "重置缩放", "Ctrl+0"},
      {"zoom-in", "Zoom In", "放大", "Ctrl+="},
      {"zoom-out", "Zoom Out", "缩小", "Ctrl+-"},
      {"fullscreen", "Fullscreen", "全屏", "F11"},
  };
  for (const auto& [id, en, zh, shortcut] : items) {
    SCOPED_TRACE(id);
    const MenuEntry* inEnglish = lookup(english, id);
    const MenuEntry* inChinese = lookup(chinese, id);
    // Stops here on a missing id, before the null pointer would be dereferenced below.
    ASSERT_TRUE(inEnglish && inChinese);
    EXPECT_EQ(inEnglish->label, en);
    EXPECT_EQ(inChinese->label, zh);
    EXPECT_EQ(inChinese->shortcut, shortcut);
  }
  std::vector<std::string> edit;
  // Index 2 is the edit menu, as the order of the titles checked above shows. Separators become
  // "-", so the comparison fixes the grouping as well as the order of the entries.
  for (const auto& entry : chinese[2].entries) edit.push_back(entry.kind == MenuEntry::Kind::Separator ? "-" : entry.id);
  EXPECT_EQ(edit, (std::vector<std::string>{"undo", "redo", "-", "cut", "copy", "paste", "select-all"}));
}

}  // namespace
}  // namespace zarel
