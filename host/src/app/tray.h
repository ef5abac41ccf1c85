#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

#include "main/critical_operation_state.h"
#include "main/menu_language.h"

namespace zarel {

class MainWindow;

// The tray icon: a left click toggles the window; its menu shows, hides or
// quits. Its labels keep the language they had at start-up.
class Tray : public QObject {
  Q_OBJECT

 public:
  using ExitRequest = std::function<void(int)>;
  Tray(const TrayLabels& labels, MainWindow& window, const CriticalOperationState& critical,
       ExitRequest requestExit, QObject* parent = nullptr);

 private:
  void onActivated(QSystemTrayIcon::ActivationReason reason);

  MainWindow& window_;
  const CriticalOperationState& critical_;
  ExitRequest requestExit_;
  QMenu menu_;
  QSystemTrayIcon icon_;
};

}  // namespace zarel
