/*
 * Checks when a critical operation blocks an action or an exit, and what the blocked event then
 * carries. RecordingEvents keeps the events in order as pairs of name and payload, so an allowed
 * action shows as an empty list.
 */
#include "main/critical_operation_state.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace zarel {
namespace {

using nlohmann::json;
using testing::RecordingEvents;

TEST(CriticalOperationState, RefusalsCarryTheLastReasonAndInactiveAllowsEverything) {
  CriticalOperationState state;
  RecordingEvents events;
  EXPECT_FALSE(state.blockIfCritical("close-window", events));
  EXPECT_FALSE(state.refusesExit(0, events));
  EXPECT_TRUE(events.sent.empty());

  state.set(true, "Uploading vault");
  EXPECT_TRUE(state.blockIfCritical("close-window", events));
  EXPECT_TRUE(state.refusesExit(0, events));
  // One event per refusal; the refused exit is reported as the action "quit". The size is asserted
  // before the elements are read.
  ASSERT_EQ(events.sent.size(), 2u);
  EXPECT_EQ(events.sent[0].first, "critical-operation-blocked");
  EXPECT_EQ(events.sent[0].second, (json{{"action", "close-window"}, {"reason", "Uploading vault"}}));
  EXPECT_EQ(events.sent[1].second, (json{{"action", "quit"}, {"reason", "Uploading vault"}}));
}

TEST(CriticalOperationState, DeactivatingDropsTheReasonEvenWhenOneIsGiven) {
  CriticalOperationState state;
  RecordingEvents events;
  state.set(true, "Restoring");
  state.set(false, "ignored");
  EXPECT_EQ(state.read().reason, std::nullopt);
  // Active again without a reason: a text kept from either earlier call would show up in the
  // payload below, which expects null.
  state.set(true, std::nullopt);
  EXPECT_TRUE(state.blockIfCritical("lock-vault", events));
  EXPECT_EQ(events.sent.at(0).second, (json{{"action", "lock-vault"}, {"reason", nullptr}}));
}

TEST(CriticalOperationState, ARelaunchPassesDuringACriticalOperation) {
  CriticalOperationState state;
  RecordingEvents events;
  state.set(true, "Installing update");
  EXPECT_FALSE(state.refusesExit(kRelaunchExitCode, events));
  EXPECT_TRUE(events.sent.empty());
  // The operation is still active, so another exit code is refused.
  EXPECT_TRUE(state.refusesExit(1, events));
}

}  // namespace
}  // namespace zarel
