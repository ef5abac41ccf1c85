#include "main/quit_sequence.h"

namespace zarel {

QuitSequence::QuitSequence(const CriticalOperationState& critical, EventSink& events, Exit exit,
                           Timer timer)
    : critical_(critical), events_(events), exit_(std::move(exit)), timer_(std::move(timer)) {}

void QuitSequence::request(int exitCode) {
  if (critical_.refusesExit(exitCode, events_)) return;
  if (exitCode == kRelaunchExitCode) {
    exit_(exitCode);
    return;
  }
  // A second request while the page saves changes nothing: the wait is bounded.
  if (waitingExitCode_) return;
  waitingExitCode_ = exitCode;
  const unsigned attempt = ++attempt_;
  events_.send(kBeforeQuitEvent, nullptr);
  timer_(kBeforeQuitWait, [this, attempt] {
    if (attempt == attempt_) finish();
  });
}

void QuitSequence::pageSaved() {
  if (waitingExitCode_) finish();
}

void QuitSequence::finish() {
  const int exitCode = *waitingExitCode_;
  waitingExitCode_.reset();
  ++attempt_;
  // The page may have begun a critical operation while it saved.
  if (critical_.refusesExit(exitCode, events_)) return;
  exit_(exitCode);
}

}  // namespace zarel
