/*
 * Connects the two update commands to the update service and passes download progress on to the
 * event sink.
 */
#include "update/update_commands.h"

#include "main/command_error.h"

namespace zarel {

void registerUpdateCommands(CommandDispatcher& d, UpdateService* updates, EventSink& events) {
  // Holds the pointer by value, as the handlers keep their copy after this function returns; the
  // null check runs at each command.
  const auto service = [updates]() -> UpdateService& {
    if (!updates) throw CommandError(kNoUpdater);
    return *updates;
  };
  d.addAsync("update_check", [service](const CommandArgs&) { return service().check(); });
  d.addAsync("update_download_and_install", [service, &events](const CommandArgs&) {
    service().downloadAndInstall([&events](const nlohmann::json& event) { events.send(kUpdateProgressEvent, event); });
    return nlohmann::ordered_json(nullptr);
  });
}

}  // namespace zarel
