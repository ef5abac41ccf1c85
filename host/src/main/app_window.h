#pragma once

#include <optional>
#include <string>

namespace zarel {

// The main window and its page as the app commands act on them. Failures of
// these operations are the window's to swallow: the commands report none.
class AppWindow {
 public:
  virtual ~AppWindow() = default;

  virtual void hide() = 0;
  virtual void showAndFocus() = 0;
  // As the close button does: the window's close handler decides.
  virtual void requestClose() = 0;
  virtual void minimize() = 0;
  // Empty when the state cannot be read.
  virtual std::optional<bool> isMaximized() const = 0;
  virtual void setMaximized(bool maximized) = 0;
  virtual std::optional<bool> isFullscreen() const = 0;
  virtual void setFullscreen(bool fullscreen) = 0;
  virtual void setMenuBarVisible(bool visible) = 0;
  // Runs one of the host's own fixed scripts in the page, not waiting for it.
  virtual void runScript(const std::string& script) = 0;
  virtual void openDevTools() = 0;
};

}  // namespace zarel
