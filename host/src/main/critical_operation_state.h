#pragma once

#include <climits>
#include <mutex>
#include <optional>
#include <string>

#include "main/event_sink.h"

namespace zarel {

// The exit code of a relaunch after an update; it passes even while the
// update's own critical operation is registered.
inline constexpr int kRelaunchExitCode = INT_MAX;

// Whether the page runs a critical operation, and what it is. While one is
// active, closing, quitting, reloading, locking and switching vaults are
// refused and the page is told with "critical-operation-blocked".
class CriticalOperationState {
 public:
  struct Snapshot {
    bool active = false;
    std::optional<std::string> reason;
  };

  // Inactive always drops the reason.
  void set(bool active, std::optional<std::string> reason);
  Snapshot read() const;

  // Sends "critical-operation-blocked" {action, reason} and returns true
  // when an operation is active; returns false otherwise.
  bool blockIfCritical(const std::string& action, EventSink& events) const;
  bool refusesExit(int exitCode, EventSink& events) const;

 private:
  mutable std::mutex mutex_;
  Snapshot state_;
};

}  // namespace zarel
