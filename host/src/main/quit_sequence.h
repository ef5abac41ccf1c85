#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "main/critical_operation_state.h"
#include "main/event_sink.h"

namespace zarel {

// The page's name for "the app is about to end: save now, then answer with
// the command ready_to_quit". Payload null.
inline constexpr const char* kBeforeQuitEvent = "before-quit";
// How long the page may take to answer before the app ends anyway.
inline constexpr std::chrono::milliseconds kBeforeQuitWait{5000};

// Every way out of the app (tray Quit, termination signals, the menu's
// Quit) goes through request(): a critical operation refuses it as before;
// otherwise the page is told with "before-quit" and the app ends once the
// page answers that it saved, or when kBeforeQuitWait has passed, whichever
// comes first. A relaunch after an update ends at once. Runs on the loop
// thread.
class QuitSequence {
 public:
  using Exit = std::function<void(int exitCode)>;
  // Calls `then` once, `after` from now, on the loop thread.
  using Timer = std::function<void(std::chrono::milliseconds after, std::function<void()> then)>;

  QuitSequence(const CriticalOperationState& critical, EventSink& events, Exit exit, Timer timer);

  void request(int exitCode);
  // The page's answer to "before-quit"; nothing when no quit is waiting.
  void pageSaved();

 private:
  void finish();

  const CriticalOperationState& critical_;
  EventSink& events_;
  Exit exit_;
  Timer timer_;
  std::optional<int> waitingExitCode_;
  unsigned attempt_ = 0;
};

}  // namespace zarel
