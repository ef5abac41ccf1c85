#include "main/command_dispatcher.h"

#include "main/command_error.h"

namespace zarel {

using nlohmann::json;

CommandArgs::CommandArgs(std::string command, json object)
    : command_(std::move(command)), object_(std::move(object)) {}

const json* CommandArgs::find(const char* key) const {
  auto found = object_.find(key);
  return found == object_.end() ? nullptr : &*found;
}

void CommandArgs::fail(const char* key, const std::string& problem) const {
  throw CommandError("invalid args `" + std::string(key) + "` for command `" + command_ +
                     "`: " + problem);
}

std::string CommandArgs::text(const char* key) const {
  const json* value = find(key);
  if (!value) fail(key, "missing required key " + std::string(key));
  if (!value->is_string()) fail(key, "invalid type: expected a string");
  return value->get<std::string>();
}

bool CommandArgs::boolean(const char* key) const {
  const json* value = find(key);
  if (!value) fail(key, "missing required key " + std::string(key));
  if (!value->is_boolean()) fail(key, "invalid type: expected a boolean");
  return value->get<bool>();
}

json CommandArgs::any(const char* key) const {
  const json* value = find(key);
  if (!value) fail(key, "missing required key " + std::string(key));
  return *value;
}

std::optional<std::string> CommandArgs::optionalText(const char* key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) fail(key, "invalid type: expected a string or null");
  return value->get<std::string>();
}

CommandDispatcher::CommandDispatcher(WorkerPool& workers, LoopPoster postToLoop)
    : workers_(workers), postToLoop_(std::move(postToLoop)) {}

void CommandDispatcher::addSync(const std::string& name, Handler handler) {
  commands_[name] = Command{std::move(handler), false};
}

void CommandDispatcher::addAsync(const std::string& name, Handler handler) {
  commands_[name] = Command{std::move(handler), true};
}

namespace {

CommandReply run(const std::string& name, const CommandDispatcher::Handler& handler,
                 const json& args) {
  try {
    const json result = handler(CommandArgs(name, args));
    return {true, result.dump(-1, ' ', false, json::error_handler_t::replace)};
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}

}  // namespace

void CommandDispatcher::dispatch(const std::string& name, const std::string& argsJson,
                                 ReplyCallback reply) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    reply({false, "Command " + name + " not found"});
    return;
  }
  json args = json::object();
  if (!argsJson.empty()) {
    args = json::parse(argsJson, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      reply({false, "invalid args for command `" + name + "`: expected a JSON object"});
      return;
    }
  }
  const Command& command = found->second;
  if (!command.async) {
    reply(run(name, command.handler, args));
    return;
  }
  workers_.submit([this, name, handler = command.handler, args = std::move(args),
                   reply = std::move(reply)]() mutable {
    CommandReply outcome = run(name, handler, args);
    postToLoop_([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
      reply(std::move(outcome));
    });
  });
}

}  // namespace zarel
