/*
 * Drives the quit sequence by hand: the fixture records the events sent, the exit codes and the
 * timers, so nothing ends or fires unless a test makes it. A quit or a reload sends before-quit to
 * the page and starts a wait, which pageSaved or that wait's timer ends, whichever comes first. An
 * ordinary quit is held against the critical operation twice, at the request and again when the
 * page has saved; a relaunch passes.
 */
#include "main/quit_sequence.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace zarel {
namespace {

using nlohmann::json;

// The sequence with its exits, events and timers recorded; timers fire when a test says so.
class QuitSequenceTest : public ::testing::Test {
 protected:
  QuitSequenceTest()
      : quit_(critical_, events_, [this](int code) { exits_.push_back(code); },
              [this](std::chrono::milliseconds after, std::function<void()> then) {
                EXPECT_EQ(after, kBeforeQuitWait);
                timers_.push_back(std::move(then));
              }) {}

  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    for (const auto& [name, payload] : events_.sent) names.push_back(name);
    return names;
  }

  CriticalOperationState critical_;
  testing::RecordingEvents events_;
  std::vector<int> exits_;
  std::vector<std::function<void()>> timers_;
  // Declared last because members are built in order of declaration: the sequence is handed
  // critical_ and events_, and its callbacks push into exits_ and timers_, so these come first and
  // are destroyed after it.
  QuitSequence quit_;
};

TEST_F(QuitSequenceTest, TellsThePageAndEndsWhenItAnswers) {
  quit_.request(0);
  EXPECT_EQ(eventNames(), std::vector<std::string>{"before-quit"});
  EXPECT_EQ(events_.sent[0].second, json(nullptr));
  EXPECT_TRUE(exits_.empty());
  // Asking again while the page saves sends nothing more.
  quit_.request(0);
  EXPECT_EQ(events_.sent.size(), 1u);

  quit_.pageSaved();
  EXPECT_EQ(exits_, std::vector<int>{0});
  // A late timer changes nothing.
  timers_[0]();
  EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(QuitSequenceTest, EndsAfterTheWaitWhenThePageNeverAnswers) {
  quit_.request(0);
  ASSERT_EQ(timers_.size(), 1u);
  timers_[0]();
  EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(QuitSequenceTest, ACriticalOperationRefusesBeforeAndWhileThePageSaves) {
  critical_.set(true, "Uploading vault");
  quit_.request(0);
  EXPECT_EQ(eventNames(), std::vector<std::string>{"critical-operation-blocked"});
  EXPECT_EQ(events_.sent[0].second, (json{{"action", "quit"}, {"reason", "Uploading vault"}}));
  EXPECT_TRUE(timers_.empty());

  critical_.set(false, std::nullopt);
  quit_.request(0);
  // The operation begins after the quit was accepted, so only the check made once the page has
  // saved can refuse it.
  critical_.set(true, "Restoring");
  quit_.pageSaved();
  EXPECT_TRUE(exits_.empty());
  EXPECT_EQ(eventNames().back(), "critical-operation-blocked");

  // A new request starts over; the first wait's timer cannot end it early.
  critical_.set(false, std::nullopt);
  quit_.request(0);
  ASSERT_EQ(timers_.size(), 2u);
  // This timer belongs to the refused quit. If it counted for the new one, the process would end
  // before the page had saved.
  timers_[0]();
  EXPECT_TRUE(exits_.empty());
  timers_[1]();
  EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(QuitSequenceTest, IsEndingFromAnExitNotRefusedUntilARefusalAfterThePageSaved) {
  EXPECT_FALSE(quit_.ending());
  critical_.set(true, "Uploading vault");
  quit_.request(0);
  EXPECT_FALSE(quit_.ending());

  critical_.set(false, std::nullopt);
  quit_.request(0);
  EXPECT_TRUE(quit_.ending());
  critical_.set(true, "Restoring");
  quit_.pageSaved();
  EXPECT_FALSE(quit_.ending());

  critical_.set(false, std::nullopt);
  quit_.request(0);
  quit_.pageSaved();
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(quit_.ending());
}

TEST_F(QuitSequenceTest, ARelaunchSavesFirstAndPassesTheUpdatesOwnOperation) {
  critical_.set(true, "Installing update");
  // The same operation would refuse request(0); the relaunch code is what lets it through, and it
  // comes out unchanged as the exit code.
  quit_.request(kRelaunchExitCode);
  EXPECT_EQ(eventNames(), std::vector<std::string>{"before-quit"});
  EXPECT_TRUE(exits_.empty());
  quit_.pageSaved();
  EXPECT_EQ(exits_, std::vector<int>{kRelaunchExitCode});
  EXPECT_EQ(eventNames(), std::vector<std::string>{"before-quit"});
}

TEST_F(QuitSequenceTest, AReloadAndAQuitAskedTogetherWaitForOneAnswer) {
  std::vector<std::string> done;
  quit_.afterPageSaved([&] { done.push_back("reload"); });
  quit_.request(0);
  EXPECT_EQ(eventNames(), std::vector<std::string>{"before-quit"});
  ASSERT_EQ(timers_.size(), 1u);
  // One timer serves both waiters: firing it runs the reload and then leaves exit code 0 recorded.
  timers_[0]();
  EXPECT_EQ(done, std::vector<std::string>{"reload"});
  EXPECT_EQ(exits_, std::vector<int>{0});
  // The next reload asks the page again.
  quit_.afterPageSaved([&] { done.push_back("again"); });
  EXPECT_EQ(eventNames().size(), 2u);
  quit_.pageSaved();
  EXPECT_EQ(done.back(), "again");
}

TEST_F(QuitSequenceTest, AnAnswerWithNoQuitWaitingDoesNothing) {
  quit_.pageSaved();
  EXPECT_TRUE(exits_.empty());
  EXPECT_TRUE(events_.sent.empty());
}

}  // namespace
}  // namespace zarel
