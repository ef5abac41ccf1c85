#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/worker_pool.h"

namespace zarel {

// One reply per request: the handler's result, or an error text.
struct CommandReply {
  bool ok = false;
  nlohmann::ordered_json result;
  std::string error;
};
using ReplyCallback = std::function<void(CommandReply)>;

// A request's argument object, read key by key where it lies: nothing is
// copied but the values a handler asks for. A missing key or a value of the
// wrong type fails with an error naming the command and the key.
class CommandArgs {
 public:
  // `object` must outlive this reader and every reference it hands out.
  CommandArgs(const std::string& command, const nlohmann::json& object);

  const std::string& text(const char* key) const;
  bool boolean(const char* key) const;
  // Any JSON value, null included; the key itself is required.
  const nlohmann::json& any(const char* key) const;
  // A string, null, or an absent key.
  std::optional<std::string> optionalText(const char* key) const;
  // Bytes as standard base64 text or as an array of integers 0-255 (how
  // older pages sent them), null, or an absent key.
  std::optional<std::string> optionalBytes(const char* key) const;
  // A whole number from 1 to `largest`, null, or an absent key.
  std::optional<std::uint64_t> optionalCount(const char* key, std::uint64_t largest) const;
  // A nested record, read the same way; its errors name the outer key and
  // the field.
  CommandArgs record(const char* key) const;

 private:
  CommandArgs(const std::string& command, const char* recordKey, const nlohmann::json& object);
  const nlohmann::json* find(const char* key) const;
  [[noreturn]] void fail(const char* key, const std::string& problem) const;

  const std::string& command_;
  const char* recordKey_ = nullptr;
  const nlohmann::json& object_;
};

// Maps command names to handlers. Synchronous handlers run on the calling
// (event-loop) thread; asynchronous ones run on the dispatcher's own worker
// threads and their reply is posted back to the loop, so replies always
// leave on one thread.
class CommandDispatcher {
 public:
  // Results keep their keys in the order they were written.
  using Handler = std::function<nlohmann::ordered_json(const CommandArgs&)>;
  using LoopPoster = std::function<void(std::function<void()>)>;

  CommandDispatcher(unsigned workerThreads, LoopPoster postToLoop);

  void addSync(const std::string& name, Handler handler);
  void addAsync(const std::string& name, Handler handler);
  bool has(const std::string& name) const { return commands_.count(name) != 0; }

  // `argsJson` is the argument object's JSON text ("" for none).
  void dispatch(const std::string& name, std::string_view argsJson, ReplyCallback reply) const;
  // The same with the arguments already parsed (null for none); they are
  // read in place, and moved along when the handler runs on a worker.
  void dispatchParsed(const std::string& name, nlohmann::json args, ReplyCallback reply) const;

 private:
  struct Command {
    Handler handler;
    bool async = false;
  };

  LoopPoster postToLoop_;
  std::map<std::string, Command> commands_;
  // Last, so it goes first: its threads stop, and queued work is dropped,
  // while the handlers and the poster they call still exist.
  mutable WorkerPool workers_;
};

}  // namespace zarel
