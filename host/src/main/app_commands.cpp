/*
 * Turns a command id into one effect: a window call, a script run in the page, or a host event.
 * AppCommands::run compares the id with a chain of names. Branches that could interrupt a critical
 * operation first pass through a check that may refuse them, and a reload also waits for the page
 * to save. The script builders only return text; run hands it to the window, which does not report
 * back.
 */
#include "main/app_commands.h"

#include <sstream>

namespace zarel {

namespace {

constexpr const char* kReloadScript = "window.location.reload()";
constexpr const char* kResetZoomScript = "document.documentElement.style.zoom = '1'";
constexpr const char* kOpenProjectDocsScript =
    "window.dispatchEvent(new CustomEvent('zarel-open-project-docs'))";

// The name is placed between single quotes without escaping, so pass only literals free of quotes,
// as run does.
std::string execCommandScript(const char* command) {
  return std::string("document.execCommand('") + command + "')";
}

}  // namespace

// An unset zoom counts as 1, and so does text that is not a number. From 1, a step of 0.1 stores
// "1.10"; from 3 the sum 3.1 is cut back to "3.00". The parentheses around the step keep a
// negative one valid, giving "+ (-0.1)".
std::string zoomScript(double step) {
  std::ostringstream script;
  script << "(() => { const z = parseFloat(document.documentElement.style.zoom || '1'); "
         << "const next = Math.min(" << kMaxZoom << ", Math.max(" << kMinZoom
         << ", (Number.isFinite(z) ? z : 1) + (" << step << "))); "
         << "document.documentElement.style.zoom = next.toFixed(2); })()";
  return script.str();
}

// The state, the event sink and the window are not owned and must outlive this object.
AppCommands::AppCommands(const CriticalOperationState& critical, EventSink& events, AppWindow* window,
                         ExitRequest requestExit, AfterPageSaved afterPageSaved)
    : critical_(critical),
      events_(events),
      window_(window),
      requestExit_(std::move(requestExit)),
      afterPageSaved_(std::move(afterPageSaved)) {}

void AppCommands::run(const std::string& id) const {
  // Ids that only send an event, such as "lock-vault", are dropped here too.
  if (!window_) return;
  AppWindow& window = *window_;
  // Refused during a critical operation: the page is told which action was.
  const auto guarded = [this](const char* action, const std::function<void()>& act) {
    if (!critical_.blockIfCritical(action, events_)) act();
  };
  // What the page holds is written before it goes away.
  const auto reload = [this, &window] { afterPageSaved_([&window] { window.runScript(kReloadScript); }); };
  if (id == "lock-vault") {
    guarded("lock-vault", [this] { events_.send("lock-vault", nullptr); });
  } else if (id == "switch-vault") {
    guarded("switch-vault", [this] { events_.send("switch-vault", nullptr); });
  } else if (id == "hide" || id == "hide-others") {
    // Both ids hide this one window.
    window.hide();
  } else if (id == "show-all") {
    window.showAndFocus();
  } else if (id == "quit") {
    guarded("quit", [this] { requestExit_(0); });
  } else if (id == "close-window") {
    guarded("close-window", [&window] { window.requestClose(); });
  } else if (id == "reload") {
    // The critical check comes before the save, so a refused reload never asks the page to save.
    // The script may run after this method has returned, so the window must still exist then.
    guarded("reload", reload);
  } else if (id == "force-reload") {
    // Same steps as "reload"; only the action name given to the critical check differs.
    guarded("force-reload", reload);
  } else if (id == "toggle-devtools") {
    window.openDevTools();
  } else if (id == "reset-zoom") {
    window.runScript(kResetZoomScript);
  } else if (id == "zoom-in") {
    window.runScript(zoomScript(0.1));
  } else if (id == "zoom-out") {
    window.runScript(zoomScript(-0.1));
  } else if (id == "fullscreen") {
    // An unreadable state counts as not fullscreen, so the toggle then enters fullscreen.
    window.setFullscreen(!window.isFullscreen().value_or(false));
  } else if (id == "undo") {
    window.runScript(execCommandScript("undo"));
  } else if (id == "redo") {
    window.runScript(execCommandScript("redo"));
  } else if (id == "select-all") {
    window.runScript(execCommandScript("selectAll"));
  } else if (id == "minimize-window") {
    window.minimize();
  } else if (id == "toggle-maximize-window") {
    window.setMaximized(!window.isMaximized().value_or(false));
  } else if (id == "open-project-docs") {
    window.runScript(kOpenProjectDocsScript);
  }
}

}  // namespace zarel
