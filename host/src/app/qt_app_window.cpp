/*
 * Passes window requests on to the main window and script to its page, both held by reference and
 * not owned. A close request goes through the window's own close event, so it can end in hiding or
 * in a refusal. The developer tools are built on first use and reused while open.
 */
#include "app/qt_app_window.h"

#include <QWebEnginePage>

#include "app/main_window.h"

namespace zarel {

void QtAppWindow::hide() { window_.hide(); }

void QtAppWindow::showAndFocus() { window_.showAndFocus(); }

void QtAppWindow::requestClose() { window_.close(); }

void QtAppWindow::minimize() { window_.showMinimized(); }

std::optional<bool> QtAppWindow::isMaximized() const { return window_.isMaximized(); }

void QtAppWindow::setMaximized(bool maximized) { maximized ? window_.showMaximized() : window_.showNormal(); }

std::optional<bool> QtAppWindow::isFullscreen() const { return window_.isFullScreen(); }

void QtAppWindow::setFullscreen(bool fullscreen) { window_.setFullscreen(fullscreen); }

void QtAppWindow::setMenuBarVisible(bool visible) { window_.setMenuBarVisible(visible); }

void QtAppWindow::runScript(const std::string& script) { page_.runJavaScript(QString::fromStdString(script)); }

void QtAppWindow::openDevTools() {
  // Closing the tools deletes the view, which empties this QPointer, so the next call builds a new
  // view and page.
  if (!devTools_) {
    devTools_ = new QWebEngineView();
    devTools_->setAttribute(Qt::WA_DeleteOnClose);
    devTools_->setWindowTitle(QStringLiteral("Zarel — Developer Tools"));
    auto* tools = new QWebEnginePage(page_.profile(), devTools_);
    devTools_->setPage(tools);
    page_.setDevToolsPage(tools);
    devTools_->resize(1000, 700);
  }
  devTools_->show();
  devTools_->raise();
  devTools_->activateWindow();
}

}  // namespace zarel
