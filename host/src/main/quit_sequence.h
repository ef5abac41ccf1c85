#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "main/critical_operation_state.h"
#include "main/event_sink.h"

namespace zarel {

// The page's name for "the page is about to go away (the app ends, relaunches
// or reloads the page): save now, then answer with the command
// ready_to_quit". Payload null.
inline constexpr const char* kBeforeQuitEvent = "before-quit";
// How long the page may take to answer before the app goes on anyway.
inline constexpr std::chrono::milliseconds kBeforeQuitWait{5000};

// Every way out of the app (tray Quit, termination signals, the menu's
// Quit, a relaunch after an update) and every reload of the page goes
// through here: the page is told with "before-quit" and the action runs
// once the page answers that it saved, or when kBeforeQuitWait has passed,
// whichever comes first. A critical operation refuses an exit before and
// after the page saved, except a relaunch, which the update's own operation
// must let through. Runs on the loop thread.
class QuitSequence {
 public:
  using Exit = std::function<void(int exitCode)>;
  // Calls `then` once, `after` from now, on the loop thread.
  using Timer = std::function<void(std::chrono::milliseconds after, std::function<void()> then)>;

  QuitSequence(const CriticalOperationState& critical, EventSink& events, Exit exit, Timer timer);

  void request(int exitCode);
  // Runs `then` once the page saved (or the wait ran out). Actions asked for
  // while the page saves wait for the same answer.
  void afterPageSaved(std::function<void()> then);
  // The page's answer to "before-quit"; nothing when nothing waits for it.
  void pageSaved();
  // True while the page saves for an exit that was not refused, and for good once the app
  // ends; false again when a critical operation refused the exit after the page saved.
  bool ending() const { return exitWaiting_ || exited_; }

 private:
  void finish();

  const CriticalOperationState& critical_;
  EventSink& events_;
  Exit exit_;
  Timer timer_;
  std::vector<std::function<void()>> waiting_;
  bool exitWaiting_ = false;
  bool exited_ = false;
  unsigned attempt_ = 0;
};

}  // namespace zarel
