#pragma once

#include <QPointer>
#include <QWebEngineView>

#include "main/app_window.h"

class QWebEnginePage;

namespace zarel {

class MainWindow;

// The main window and its page for the app commands.
class QtAppWindow : public AppWindow {
 public:
  QtAppWindow(MainWindow& window, QWebEnginePage& page) : window_(window), page_(page) {}

  void hide() override;
  void showAndFocus() override;
  void requestClose() override;
  void minimize() override;
  std::optional<bool> isMaximized() const override;
  void setMaximized(bool maximized) override;
  std::optional<bool> isFullscreen() const override;
  void setFullscreen(bool fullscreen) override;
  void setMenuBarVisible(bool visible) override;
  void runScript(const std::string& script) override;
  // A window of its own beside the app's; one at a time, brought forward when open.
  void openDevTools() override;

 private:
  MainWindow& window_;
  QWebEnginePage& page_;
  QPointer<QWebEngineView> devTools_;
};

}  // namespace zarel
