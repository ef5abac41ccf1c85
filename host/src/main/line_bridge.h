#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <istream>
#include <mutex>
#include <ostream>

#include "main/command_dispatcher.h"
#include "main/event_sink.h"

namespace zarel {

// Serves the command catalogue over lines of JSON:
//   in:  {"id":…,"cmd":"name","args":{…}}
//   out: {"id":…,"ok":true,"result":…} | {"id":…,"ok":false,"error":"…"}
//        {"event":"name","payload":…}
// Runs until the input ends and every reply has been written.
class LineBridge : public EventSink {
 public:
  explicit LineBridge(std::ostream& out) : out_(out) {}

  // Safe from any thread: each line is written whole.
  void send(const std::string& name, const nlohmann::json& payload) override;

  // The loop: reads `in` on a helper thread, runs requests and posted
  // replies on the calling thread.
  int run(std::istream& in, const CommandDispatcher& dispatcher);

  // Hands a task to the loop thread; safe from any thread.
  void post(std::function<void()> task);

 private:
  void handleLine(const std::string& line, const CommandDispatcher& dispatcher);
  void writeLine(const nlohmann::ordered_json& message);

  std::ostream& out_;
  std::mutex writeMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  int pendingReplies_ = 0;
  bool inputEnded_ = false;
};

}  // namespace zarel
