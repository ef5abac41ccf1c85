/*
 * Describes the menu as plain data: titles and command labels come from the given labels, while
 * ids, shortcuts and order are fixed here. Three small helpers build the entries, one for each
 * kind.
 */
#include "main/app_menu.h"

namespace zarel {

namespace {

MenuEntry command(std::string id, std::string label, std::string shortcut = "") {
  return {MenuEntry::Kind::Command, std::move(id), std::move(label), std::move(shortcut)};
}

// Label and shortcut stay empty because the platform supplies both.
MenuEntry standard(std::string id) { return {MenuEntry::Kind::Standard, std::move(id), "", ""}; }

MenuEntry separator() { return {MenuEntry::Kind::Separator, "", "", ""}; }

}  // namespace

// Each command id must match a name tested in AppCommands::run; a misspelt one gives an entry that
// does nothing. A new label must also exist in MenuLabels.
std::vector<Submenu> appMenuTree(const MenuLabels& l) {
  return {
      {l.application,
       {command("lock-vault", l.lockVault, "Ctrl+L"), command("switch-vault", l.switchVault),
        command("hide", l.hide, "Ctrl+H"), command("hide-others", l.hideOthers, "Ctrl+Shift+H"),
        command("show-all", l.showAll), command("quit", l.quit, "Ctrl+Q")}},
      {l.file, {command("close-window", l.closeWindow, "Ctrl+W")}},
      {l.edit,
       {standard("undo"), standard("redo"), separator(), standard("cut"), standard("copy"),
        standard("paste"), standard("select-all")}},
      {l.view,
       {command("reload", l.reload, "Ctrl+R"), command("force-reload", l.forceReload, "Ctrl+Shift+R"),
        command("toggle-devtools", l.developerTools, "Ctrl+Shift+I"),
        command("reset-zoom", l.resetZoom, "Ctrl+0"), command("zoom-in", l.zoomIn, "Ctrl+="),
        command("zoom-out", l.zoomOut, "Ctrl+-"), command("fullscreen", l.fullscreen, "F11")}},
  };
}

}  // namespace zarel
