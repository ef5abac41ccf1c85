/*
 * Builds the tray menu and icon and forwards their signals to the window or to the exit callback.
 * The window and the critical state are only referenced and must outlive the tray.
 */
#include "app/tray.h"

#include <QApplication>

#include "app/main_window.h"

namespace zarel {

Tray::Tray(const TrayLabels& labels, MainWindow& window, const CriticalOperationState& critical,
           ExitRequest requestExit, QObject* parent)
    : QObject(parent), window_(window), critical_(critical), requestExit_(std::move(requestExit)) {
  QAction* show = menu_.addAction(QString::fromStdString(labels.show));
  show->setObjectName("tray-show");
  QAction* hide = menu_.addAction(QString::fromStdString(labels.hide));
  hide->setObjectName("tray-hide");
  QAction* quit = menu_.addAction(QString::fromStdString(labels.quit));
  quit->setObjectName("tray-quit");

  connect(show, &QAction::triggered, this, [this] { window_.showAndFocus(); });
  connect(hide, &QAction::triggered, this, [this] { window_.hide(); });
  // The tray's Quit stays silent during a critical operation.
  connect(quit, &QAction::triggered, this, [this] {
    // The state is read at the click, not when the menu is built.
    if (!critical_.read().active) requestExit_(0);
  });

  // Copied from the application, so its icon and name must be set before a tray is constructed.
  icon_.setIcon(QApplication::windowIcon());
  icon_.setToolTip(QApplication::applicationName());
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, &Tray::onActivated);
  icon_.show();
}

void Tray::onActivated(QSystemTrayIcon::ActivationReason reason) {
  // Other activations, such as the right click that opens the menu, must not toggle the window.
  if (reason != QSystemTrayIcon::Trigger) return;
  // A minimized window still counts as visible, so the first click hides it and the next restores
  // it.
  if (window_.isVisible()) {
    window_.hide();
  } else {
    window_.showAndFocus();
  }
}

}  // namespace zarel
