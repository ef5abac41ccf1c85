/*
 * Builds the window's menus from a tree of labelled entries and decides whether the page or the
 * window gets a command's key. Each build discards the previous menus, then ties standard edit
 * entries to page actions and the others to commands run by id. The event filter works from the
 * list of shortcut-bearing commands that the build leaves behind: it first holds back Qt's
 * shortcut handling while the web view has the focus, then triggers the command if the key press
 * arrives at the window.
 */
#include "app/app_menu_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWebEnginePage>
#include <QWebEngineView>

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

// The result points into the constant table, so it stays valid; an unknown id gives null.
const StandardEditAction* standardEditAction(const std::string& id) {
  for (const auto& entry : kStandardEditActions) {
    if (id == entry.id) return &entry;
  }
  return nullptr;
}

}  // namespace

AppMenuBar::AppMenuBar(MainWindow& window, QWebEnginePage& page, const AppCommands& commands, QObject* parent)
    : QObject(parent), window_(window), page_(page), commands_(commands) {
  // Key events reach the web view's focus widget, which Qt creates anew with
  // every page; what the page leaves unhandled is sent to the view's parent.
  qApp->installEventFilter(this);
}

// Only catalogue commands with a shortcut are searched. Undo, copy and the other standard edits
// are not in this list, so the filter leaves their keys to Qt.
QAction* AppMenuBar::commandFor(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : commandActions_) {
    if (action->shortcut() == pressed) return action;
  }
  return nullptr;
}

bool AppMenuBar::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive as an
  // ordinary key press, so the page sees it first. With the focus outside the web view nothing is
  // accepted and the shortcut fires directly.
  if (event->type() == QEvent::ShortcutOverride) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && window_.view()->isAncestorOf(focus) && commandFor(static_cast<QKeyEvent&>(*event))) {
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress && watched == &window_) {
    // A key press at the window itself is one its children left unhandled, so the command runs
    // now.
    if (QAction* action = commandFor(static_cast<QKeyEvent&>(*event))) {
      action->trigger();
      return true;
    }
  }
  return false;
}

// The menus own their actions, so deleting the menus deletes these too. The window and both lists
// must let go of them first, or they would hold dangling pointers.
void AppMenuBar::clear() {
  for (QAction* action : shortcutActions_) window_.removeAction(action);
  shortcutActions_.clear();
  commandActions_.clear();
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
        // A standard entry missing from the table is left out of the menu.
        if (!edit) continue;
        action = menu->addAction(QString::fromUtf8(edit->text));
        // A standard key may stand for several key combinations on a platform; setShortcuts takes
        // them all.
        action->setShortcuts(edit->key);
        const QWebEnginePage::WebAction webAction = edit->action;
        connect(action, &QAction::triggered, this, [this, webAction] { page_.triggerAction(webAction); });
      } else {
        action = menu->addAction(QString::fromStdString(entry.label));
        if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
        // The handler keeps its own copy of the id, as it runs long after this loop.
        const std::string id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { commands_.run(id); });
        if (!entry.shortcut.empty()) commandActions_.push_back(action);
      }
      action->setObjectName(QString::fromStdString(entry.id));
      window_.addAction(action);
      shortcutActions_.push_back(action);
    }
  }
}

}  // namespace zarel
