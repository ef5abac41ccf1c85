#pragma once

#include <QList>
#include <QObject>

#include "main/app_commands.h"
#include "main/menu_language.h"

class QAction;
class QMenu;
class QWebEnginePage;

namespace zarel {

class MainWindow;

// The application menu in the window's native menu bar. Its shortcuts are
// also the window's own, so they work with the web view focused and the
// menu bar hidden. Built again from scratch when the language changes.
class AppMenuBar : public QObject {
  Q_OBJECT

 public:
  AppMenuBar(MainWindow& window, QWebEnginePage& page, const AppCommands& commands, QObject* parent = nullptr);

  void build(const MenuLabels& labels);

 private:
  void clear();

  MainWindow& window_;
  QWebEnginePage& page_;
  const AppCommands& commands_;
  QList<QMenu*> menus_;
  QList<QAction*> shortcutActions_;
};

}  // namespace zarel
