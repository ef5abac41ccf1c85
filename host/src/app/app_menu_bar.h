#pragma once

#include <QList>
#include <QObject>

#include "main/app_commands.h"
#include "main/menu_language.h"

class QAction;
class QKeyEvent;
class QMenu;
class QWebEnginePage;

namespace zarel {

class MainWindow;

// The application menu in the window's native menu bar. Its shortcuts are
// also the window's own, so they work with the web view focused and the
// menu bar hidden. While the web view has the focus a command's key goes to
// the page first, as in a browser: a key the page uses is the page's (the
// editor's Ctrl+Shift+R aligns right), and one it leaves unhandled comes
// back to the window and runs the command. Built again from scratch when the
// language changes.
class AppMenuBar : public QObject {
  Q_OBJECT

 public:
  AppMenuBar(MainWindow& window, QWebEnginePage& page, const AppCommands& commands, QObject* parent = nullptr);

  void build(const MenuLabels& labels);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void clear();
  QAction* commandFor(const QKeyEvent& key) const;

  MainWindow& window_;
  QWebEnginePage& page_;
  const AppCommands& commands_;
  QList<QMenu*> menus_;
  QList<QAction*> shortcutActions_;
  QList<QAction*> commandActions_;
};

}  // namespace zarel
