#pragma once

#include "main/command_dispatcher.h"
#include "main/event_sink.h"
#include "update/update_service.h"

namespace zarel {

// The host event that carries a download's progress: {"event", "data"}.
inline constexpr const char* kUpdateProgressEvent = "update-download-progress";
inline constexpr const char* kNoUpdater = "Updates are not available without the desktop app";

// update_check -> the check's result; update_download_and_install -> null
// once installed, its progress as kUpdateProgressEvent events. Both run on
// worker threads. Without `updates` (the headless bridge) both fail with
// kNoUpdater.
void registerUpdateCommands(CommandDispatcher& dispatcher, UpdateService* updates, EventSink& events);

}  // namespace zarel
