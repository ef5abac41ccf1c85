/*
 * Keeps the active flag and its reason under one mutex, so a reader gets a matching pair, and uses
 * a copy of them to refuse actions and report the refusal.
 */
#include "main/critical_operation_state.h"

namespace zarel {

void CriticalOperationState::set(bool active, std::optional<std::string> reason) {
  std::lock_guard lock(mutex_);
  state_.active = active;
  state_.reason = active ? std::move(reason) : std::nullopt;
}

CriticalOperationState::Snapshot CriticalOperationState::read() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool CriticalOperationState::blockIfCritical(const std::string& action, EventSink& events) const {
  // Copy out first: no lock is held while the event goes out.
  const Snapshot snapshot = read();
  if (!snapshot.active) return false;
  // The reason starts as null, so the page finds the key even when no reason was given.
  nlohmann::json payload = {{"action", action}, {"reason", nullptr}};
  if (snapshot.reason) payload["reason"] = *snapshot.reason;
  events.send("critical-operation-blocked", payload);
  return true;
}

bool CriticalOperationState::refusesExit(int exitCode, EventSink& events) const {
  // Tested first, so a relaunch sends no blocked event either.
  if (exitCode == kRelaunchExitCode) return false;
  return blockIfCritical("quit", events);
}

}  // namespace zarel
