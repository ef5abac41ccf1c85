/*
 * Finds a command by name, checks its JSON arguments, runs its handler and turns the result or the
 * exception into one reply. dispatch parses the text and passes it to dispatchParsed, which runs a
 * sync handler at once or queues an async one for a worker. Handlers read their arguments through
 * CommandArgs, whose failures are exceptions that end up as the reply's error text. The command
 * table is read without a lock, so register all commands before the first dispatch.
 */
#include "main/command_dispatcher.h"

#include "main/bounded_json.h"
#include "main/command_error.h"
#include "vault/base64.h"

namespace zarel {

using nlohmann::json;

CommandArgs::CommandArgs(const std::string& command, const json& object)
    : command_(command), object_(object) {}

CommandArgs::CommandArgs(const std::string& command, const char* recordKey, const json& object)
    : command_(command), recordKey_(recordKey), object_(object) {}

// Null means the key is absent; a key holding JSON null still gives a pointer, so callers can tell
// the two apart.
const json* CommandArgs::find(const char* key) const {
  auto found = object_.find(key);
  return found == object_.end() ? nullptr : &*found;
}

// Throws on both paths, which is why callers use the value right after a check without returning.
// For a field of a record, the message names the record first and then the field.
void CommandArgs::fail(const char* key, const std::string& problem) const {
  if (recordKey_) {
    throw CommandError("invalid args `" + std::string(recordKey_) + "` for command `" + command_ +
                       "`: field `" + key + "`: " + problem);
  }
  throw CommandError("invalid args `" + std::string(key) + "` for command `" + command_ +
                     "`: " + problem);
}

// The reference points into the parsed arguments, so copy the text if it must outlast the handler
// call.
const std::string& CommandArgs::text(const char* key) const {
  const json* value = find(key);
  if (!value) fail(key, "missing required key " + std::string(key));
  if (!value->is_string()) fail(key, "invalid type: expected a string");
  return value->get_ref<const std::string&>();
}

bool CommandArgs::boolean(const char* key) const {
  const json* value = find(key);
  if (!value) fail(key, "missing required key " + std::string(key));
  if (!value->is_boolean()) fail(key, "invalid type: expected a boolean");
  return value->get<bool>();
}

// JSON null is accepted as a value here; only a missing key fails.
const json& CommandArgs::any(const char* key) const {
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

// An empty array gives empty bytes, which differs from the empty optional for a missing or null
// key.
std::optional<std::string> CommandArgs::optionalBytes(const char* key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_string()) {
    try {
      return decodeBase64Strict(value->get_ref<const std::string&>());
    } catch (const CommandError& e) {
      // Rethrown through fail so that the message names the command and the key.
      fail(key, e.what());
    }
  }
  if (!value->is_array()) fail(key, "invalid type: expected base64 text, an array of bytes or null");
  std::string bytes;
  bytes.reserve(value->size());
  for (const json& item : *value) {
    // Negative numbers, fractions and 256 are refused; even 1.0 fails, since it is parsed as a
    // floating-point number.
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
      fail(key, "invalid value: expected integers 0-255");
    }
    bytes.push_back(static_cast<char>(item.get<std::uint64_t>()));
  }
  return bytes;
}

std::optional<std::uint64_t> CommandArgs::optionalCount(const char* key, std::uint64_t largest) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  // The type test must come first, as reading a number from another type would throw a different
  // error. With a largest of 10, 1 and 10 pass, while 0 and 11 fail.
  if (!value->is_number_unsigned() || value->get<std::uint64_t>() == 0 || value->get<std::uint64_t>() > largest) {
    fail(key, "invalid value: expected a whole number from 1 to " + std::to_string(largest));
  }
  return value->get<std::uint64_t>();
}

// Only this key is handed on, so errors in a record within a record name the inner one alone.
CommandArgs CommandArgs::record(const char* key) const {
  const json* value = find(key);
  if (!value) fail(key, "missing required key " + std::string(key));
  if (!value->is_object()) fail(key, "invalid type: expected an object");
  return CommandArgs(command_, key, *value);
}

CommandDispatcher::CommandDispatcher(unsigned workerThreads, LoopPoster postToLoop)
    : postToLoop_(std::move(postToLoop)), workers_(workerThreads) {}

// Registering a name again replaces its earlier handler.
void CommandDispatcher::addSync(const std::string& name, Handler handler) {
  commands_[name] = Command{std::move(handler), false};
}

void CommandDispatcher::addAsync(const std::string& name, Handler handler) {
  commands_[name] = Command{std::move(handler), true};
}

namespace {

// Catches what derives from std::exception, so handlers should throw nothing else.
CommandReply run(const std::string& name, const CommandDispatcher::Handler& handler,
                 const json& args) {
  try {
    return {true, handler(CommandArgs(name, args)), {}};
  } catch (const std::exception& e) {
    return {false, nullptr, e.what()};
  }
}

CommandReply argsFailure(const std::string& name, const std::string& problem) {
  return {false, nullptr, "invalid args for command `" + name + "`: " + problem};
}

}  // namespace

void CommandDispatcher::dispatch(const std::string& name, std::string_view argsJson,
                                 ReplyCallback reply) const {
  if (argsJson.empty()) {
    // Null becomes an empty object in dispatchParsed, so a command without arguments can be sent
    // with empty text.
    dispatchParsed(name, nullptr, std::move(reply));
    return;
  }
  BoundedJson args = parseBoundedJson(argsJson);
  // Checked before the value is used, because the parser has left out the deep containers and a
  // handler would see incomplete arguments.
  if (args.tooDeep) {
    reply(argsFailure(name, tooDeepJsonText()));
    return;
  }
  // Not JSON at all: refused below as not an object.
  if (args.value.is_discarded()) args.value = json::array();
  dispatchParsed(name, std::move(args.value), std::move(reply));
}

void CommandDispatcher::dispatchParsed(const std::string& name, json args, ReplyCallback reply) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    reply({false, nullptr, "Command " + name + " not found"});
    return;
  }
  if (args.is_null()) args = json::object();
  if (!args.is_object()) {
    reply(argsFailure(name, "expected a JSON object"));
    return;
  }
  const Command& command = found->second;
  if (!command.async) {
    // The handler runs on the calling thread, and the reply is called before dispatch returns.
    reply(run(name, command.handler, args));
    return;
  }
  // The task owns the name, arguments and reply, since this call returns before it runs. The
  // handler is only referenced, so its table entry must not be replaced while tasks are pending.
  workers_.submit([this, name, &handler = command.handler, args = std::move(args),
                   reply = std::move(reply)]() mutable {
    CommandReply outcome = run(name, handler, args);
    // The worker never calls the reply itself; posting it lets the callback run on the loop.
    postToLoop_([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
      reply(std::move(outcome));
    });
  });
}

}  // namespace zarel
