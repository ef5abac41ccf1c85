#pragma once

#include <functional>
#include <string>

#include "main/app_window.h"
#include "main/critical_operation_state.h"
#include "main/event_sink.h"

namespace zarel {

// The fixed zoom range of the page, as the CSS zoom of its root element.
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;

// The script that changes the page's zoom by `step`, kept within the range.
std::string zoomScript(double step);

// The dispatcher of app commands: menu choices and run_app_command. Each id
// maps to one fixed action (a window operation, one of the host's own
// scripts, or a host event); nothing the page sends is ever run. Unknown ids
// and a missing window do nothing. Runs on the loop thread.
class AppCommands {
 public:
  using ExitRequest = std::function<void(int exitCode)>;
  // Runs `then` once the page saved what it holds (or the wait ran out).
  using AfterPageSaved = std::function<void(std::function<void()> then)>;

  AppCommands(const CriticalOperationState& critical, EventSink& events, AppWindow* window,
              ExitRequest requestExit, AfterPageSaved afterPageSaved);

  void run(const std::string& id) const;

 private:
  const CriticalOperationState& critical_;
  EventSink& events_;
  AppWindow* window_;
  ExitRequest requestExit_;
  AfterPageSaved afterPageSaved_;
};

}  // namespace zarel
