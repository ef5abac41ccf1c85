/*
 * Serves requests with two threads: a reader turns input lines into tasks, and the thread in run()
 * takes them from one queue and executes them in order. The dispatcher's loop poster must lead to
 * post(), because the pending count and the end flag have no lock and belong to the loop thread.
 * Output has its own mutex, since events may come from other threads.
 */
#include "main/line_bridge.h"

#include <thread>

#include "main/bounded_json.h"

namespace zarel {

using nlohmann::json;

void LineBridge::send(const std::string& name, const json& payload) {
  writeLine({{"event", name}, {"payload", payload}});
}

void LineBridge::writeLine(const nlohmann::ordered_json& message) {
  // Invalid UTF-8 is replaced rather than thrown on, and line breaks inside strings are escaped,
  // so a message stays on one line.
  const std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace);
  std::lock_guard lock(writeMutex_);
  out_ << line << '\n' << std::flush;
}

void LineBridge::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void LineBridge::handleLine(const std::string& line, const CommandDispatcher& dispatcher) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  // The request object wraps the arguments in one more level.
  BoundedJson parsed = parseBoundedJson(line, kMaxJsonDepth + 1);
  json& request = parsed.value;
  // The id is echoed back whatever its JSON type, and is null when the request has none.
  const json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    writeLine({{"id", id}, {"ok", false}, {"error", "invalid request: expected {\"id\",\"cmd\",\"args\"}"}});
    return;
  }
  const std::string command = request["cmd"].get<std::string>();
  if (parsed.tooDeep) {
    writeLine({{"id", id}, {"ok", false}, {"error", "invalid args for command `" + command + "`: " + tooDeepJsonText()}});
    return;
  }
  json args = request.contains("args") ? std::move(request["args"]) : json(nullptr);
  // Counted before dispatching, because a synchronous handler's reply runs the callback before the
  // call returns.
  ++pendingReplies_;
  dispatcher.dispatchParsed(command, std::move(args), [this, id](CommandReply reply) {
    --pendingReplies_;
    if (reply.ok) {
      writeLine(nlohmann::ordered_json{{"id", id}, {"ok", true}, {"result", std::move(reply.result)}});
    } else {
      writeLine(nlohmann::ordered_json{{"id", id}, {"ok", false}, {"error", std::move(reply.error)}});
    }
  });
}

int LineBridge::run(std::istream& in, const CommandDispatcher& dispatcher) {
  // A tied input stream flushes the output before each read; from the reader
  // thread that flush would race the loop's writes and repeat or lose bytes.
  in.tie(nullptr);
  std::thread reader([this, &in, &dispatcher] {
    std::string line;
    while (std::getline(in, line)) {
      post([this, line = std::move(line), &dispatcher] { handleLine(line, dispatcher); });
    }
    // Queued behind the lines already read, so the end is noticed only after they have been
    // handled.
    post([this] { inputEnded_ = true; });
  });
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    // If input ends with two replies pending, the loop goes on; each arrives as a task, and the
    // second brings the count to 0.
    if (inputEnded_ && pendingReplies_ == 0) break;
  }
  reader.join();
  return 0;
}

}  // namespace zarel
