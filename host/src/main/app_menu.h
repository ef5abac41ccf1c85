#pragma once

#include <string>
#include <vector>

#include "main/menu_language.h"

namespace zarel {

// One entry of a submenu. A command entry's id goes to the app-command
// dispatcher; a standard entry ("undo", "redo", "cut", "copy", "paste",
// "select-all") acts on the focused web view with the platform's own text
// and shortcut.
struct MenuEntry {
  enum class Kind { Command, Standard, Separator };
  Kind kind;
  std::string id;
  std::string label;
  // Portable key text ("Ctrl+L" is Cmd+L on macOS); empty for none.
  std::string shortcut;
};

struct Submenu {
  std::string title;
  std::vector<MenuEntry> entries;
};

// The application menu: Zarel, File, Edit, View, in that order.
std::vector<Submenu> appMenuTree(const MenuLabels& labels);

}  // namespace zarel
