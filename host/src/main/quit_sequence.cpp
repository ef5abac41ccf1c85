#include "main/quit_sequence.h"

namespace zarel {

QuitSequence::QuitSequence(const CriticalOperationState& critical, EventSink& events, Exit exit,
                           Timer timer)
    : critical_(critical), events_(events), exit_(std::move(exit)), timer_(std::move(timer)) {}

void QuitSequence::request(int exitCode) {
  if (critical_.refusesExit(exitCode, events_)) return;
  // A second exit while the page saves changes nothing: the wait is bounded.
  if (exitWaiting_) return;
  exitWaiting_ = true;
  afterPageSaved([this, exitCode] {
    exitWaiting_ = false;
    // The page may have begun a critical operation while it saved.
    if (critical_.refusesExit(exitCode, events_)) return;
    exited_ = true;
    exit_(exitCode);
  });
}

void QuitSequence::afterPageSaved(std::function<void()> then) {
  waiting_.push_back(std::move(then));
  if (waiting_.size() > 1) return;
  const unsigned attempt = ++attempt_;
  events_.send(kBeforeQuitEvent, nullptr);
  timer_(kBeforeQuitWait, [this, attempt] {
    if (attempt == attempt_) finish();
  });
}

void QuitSequence::pageSaved() {
  if (!waiting_.empty()) finish();
}

void QuitSequence::finish() {
  ++attempt_;
  std::vector<std::function<void()>> actions;
  actions.swap(waiting_);
  for (auto& action : actions) action();
}

}  // namespace zarel
