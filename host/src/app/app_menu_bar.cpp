#include "app/app_menu_bar.h"

#include <QMenu>
#include <QMenuBar>
#include <QWebEnginePage>

#include "app/main_window.h"
#include "main/app_menu.h"

namespace zarel {

namespace {

struct StandardEditAction {
  const char* id;
  const char* text;
  QKeySequence::StandardKey key;
  QWebEnginePage::WebAction action;
};

// The platform's own texts and keys: they do not follow the language choice.
constexpr StandardEditAction kStandardEditActions[] = {
    {"undo", "&Undo", QKeySequence::Undo, QWebEnginePage::Undo},
    {"redo", "&Redo", QKeySequence::Redo, QWebEnginePage::Redo},
    {"cut", "Cu&t", QKeySequence::Cut, QWebEnginePage::Cut},
    {"copy", "&Copy", QKeySequence::Copy, QWebEnginePage::Copy},
    {"paste", "&Paste", QKeySequence::Paste, QWebEnginePage::Paste},
    {"select-all", "Select &All", QKeySequence::SelectAll, QWebEnginePage::SelectAll},
};

const StandardEditAction* standardEditAction(const std::string& id) {
  for (const auto& entry : kStandardEditActions) {
    if (id == entry.id) return &entry;
  }
  return nullptr;
}

}  // namespace

AppMenuBar::AppMenuBar(MainWindow& window, QWebEnginePage& page, const AppCommands& commands, QObject* parent)
    : QObject(parent), window_(window), page_(page), commands_(commands) {}

void AppMenuBar::clear() {
  for (QAction* action : shortcutActions_) window_.removeAction(action);
  shortcutActions_.clear();
  window_.menuBar()->clear();
  qDeleteAll(menus_);
  menus_.clear();
}

void AppMenuBar::build(const MenuLabels& labels) {
  clear();
  for (const Submenu& submenu : appMenuTree(labels)) {
    auto* menu = new QMenu(QString::fromStdString(submenu.title), window_.menuBar());
    menus_.push_back(menu);
    window_.menuBar()->addMenu(menu);
    for (const MenuEntry& entry : submenu.entries) {
      if (entry.kind == MenuEntry::Kind::Separator) {
        menu->addSeparator();
        continue;
      }
      QAction* action = nullptr;
      if (entry.kind == MenuEntry::Kind::Standard) {
        const StandardEditAction* edit = standardEditAction(entry.id);
        if (!edit) continue;
        action = menu->addAction(QString::fromUtf8(edit->text));
        action->setShortcuts(edit->key);
        const QWebEnginePage::WebAction webAction = edit->action;
        connect(action, &QAction::triggered, this, [this, webAction] { page_.triggerAction(webAction); });
      } else {
        action = menu->addAction(QString::fromStdString(entry.label));
        if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
        const std::string id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { commands_.run(id); });
      }
      action->setObjectName(QString::fromStdString(entry.id));
      window_.addAction(action);
      shortcutActions_.push_back(action);
    }
  }
}

}  // namespace zarel
