#pragma once

#include <functional>
#include <ostream>

#include "clipboard/clipboard_service.h"
#include "dialogs/dialog_service.h"
#include "documents/document_files.h"
#include "main/app_commands.h"
#include "main/app_window.h"
#include "main/command_dispatcher.h"
#include "main/critical_operation_state.h"
#include "main/event_sink.h"
#include "main/url_opener.h"
#include "s3/http_transport.h"
#include "store/key_value_store.h"
#include "update/update_service.h"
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
  // The main window and its app commands; none in the headless bridge, where
  // run_app_command does nothing and set_menu_bar_visible finds no window.
  AppWindow* window = nullptr;
  const AppCommands* appCommands = nullptr;
  // After "zarel-language" changed in the store: the menu follows it.
  std::function<void()> languageChanged = {};
  // The updater and the relaunch after an install; none in the headless bridge.
  UpdateService* updates = nullptr;
  std::function<void()> relaunch = {};
};

void registerHostCommands(CommandDispatcher& dispatcher, HostServices& services);

// HTTP settings for the host's own requests (updates, diagnostics): the
// system's trust store, or the one SSL_CERT_FILE names.
TransportSettings trustedTransport();

}  // namespace zarel
