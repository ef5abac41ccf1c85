#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/worker_pool.h"

namespace zarel {

// One reply per request: the result's JSON text, or an error text.
struct CommandReply {
  bool ok = false;
  std::string payload;
};
using ReplyCallback = std::function<void(CommandReply)>;

// A request's argument object, read key by key. A missing key or a value of
// the wrong type fails with an error naming the command and the key.
class CommandArgs {
 public:
  // Reads `object` in place; it must outlive the handler call.
  CommandArgs(std::string command, const nlohmann::json& object);

  std::string text(const char* key) const;
  bool boolean(const char* key) const;
  // Any JSON value, null included; the key itself is required.
  nlohmann::json any(const char* key) const;
  // A string, null, or an absent key.
  std::optional<std::string> optionalText(const char* key) const;
  // Bytes as standard base64 text or as an array of integers 0-255 (how
  // older pages sent them), null, or an absent key.
  std::optional<std::string> optionalBytes(const char* key) const;
  // A nested record, read the same way; its errors name the outer key and
  // the field.
  CommandArgs record(const char* key) const;

 private:
  CommandArgs(std::string command, std::string recordKey, nlohmann::json object);
  const nlohmann::json* find(const char* key) const;
  [[noreturn]] void fail(const char* key, const std::string& problem) const;

  std::string command_;
  std::string recordKey_;
  nlohmann::json object_;
};

// Maps command names to handlers. Synchronous handlers run on the calling
// (event-loop) thread; asynchronous ones run on the worker pool and their
// reply is posted back to the loop, so replies always leave on one thread.
class CommandDispatcher {
 public:
  // Results keep their keys in the order they were written.
  using Handler = std::function<nlohmann::ordered_json(const CommandArgs&)>;
  using LoopPoster = std::function<void(std::function<void()>)>;

  CommandDispatcher(WorkerPool& workers, LoopPoster postToLoop);

  void addSync(const std::string& name, Handler handler);
  void addAsync(const std::string& name, Handler handler);
  bool has(const std::string& name) const { return commands_.count(name) != 0; }

  // `argsJson` is the argument object's JSON text ("" or "{}" for none).
  void dispatch(const std::string& name, const std::string& argsJson, ReplyCallback reply) const;
  // The same with the arguments already parsed (null for none).
  void dispatchParsed(const std::string& name, nlohmann::json args, ReplyCallback reply) const;

 private:
  struct Command {
    Handler handler;
    bool async = false;
  };

  WorkerPool& workers_;
  LoopPoster postToLoop_;
  std::map<std::string, Command> commands_;
};

}  // namespace zarel
