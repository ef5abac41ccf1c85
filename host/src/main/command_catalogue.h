#pragma once

#include <functional>
#include <ostream>

#include "clipboard/clipboard_service.h"
#include "dialogs/dialog_service.h"
#include "documents/document_files.h"
#include "main/command_dispatcher.h"
#include "main/critical_operation_state.h"
#include "main/event_sink.h"
#include "main/url_opener.h"
#include "store/key_value_store.h"
#include "vault/vault_files.h"
#include "watcher/vault_watcher.h"

namespace zarel {

// What the host's commands act on. Both the desktop app and the headless
// bridge build one and register the same catalogue with it.
struct HostServices {
  const KeyValueStore& store;
  const VaultFiles& vault;
  const DocumentFiles& documents;
  CriticalOperationState& critical;
  EventSink& events;
  DialogService& dialogs;
  UrlOpener& opener;
  std::ostream& debugLog;
  VaultWatcher& watcher;
  // The page's answer to "before-quit" (see QuitSequence); nothing to do
  // where nothing quits that way (the headless bridge).
  std::function<void()> pageReadyToQuit = {};
  ClipboardService& clipboard = unavailableClipboard();
};

void registerHostCommands(CommandDispatcher& dispatcher, HostServices& services);

}  // namespace zarel
