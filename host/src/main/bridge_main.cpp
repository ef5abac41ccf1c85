// zarel-bridge: the host's command catalogue without a window, one JSON
// request per line on standard input. Used by integration tests and
// benchmarks; not part of the installed app.
#include <sodium.h>

#include <iostream>
#include <memory>

#include "main/app_identity.h"
#include "main/command_catalogue.h"
#include "main/line_bridge.h"
#include "main/process_hardening.h"

int main() {
  if (const std::string failed = zarel::keepMemoryOutOfDumps(); !failed.empty()) {
    std::cerr << "could not keep memory out of core dumps: " << failed << '\n';
  }
  if (sodium_init() < 0) {
    std::cerr << "libsodium failed to initialise\n";
    return 1;
  }
  std::ios::sync_with_stdio(false);

  zarel::LineBridge bridge(std::cout);
  zarel::KeyValueStore store(zarel::resolveAppDataDir);
  zarel::VaultFiles vault(store);
  zarel::DocumentFiles documents(zarel::resolveAppDataDir);
  zarel::CriticalOperationState critical;
  std::unique_ptr<zarel::DialogService> dialogs = std::make_unique<zarel::NoDialogs>();
  if (auto answers = zarel::AnsweredDialogs::answersFileFromEnvironment()) {
    dialogs = std::make_unique<zarel::AnsweredDialogs>(*answers);
  }
  // No desktop session here: open_url says so instead of opening anything.
  zarel::NoUrlOpener opener;
  zarel::VaultWatcher watcher(bridge);
  zarel::HostServices services{store,  vault,    documents, critical, bridge,
                               *dialogs, opener, std::cerr, watcher};
  // Declared after everything its handlers use, so its workers stop first.
  zarel::CommandDispatcher dispatcher(2, [&bridge](std::function<void()> task) {
    bridge.post(std::move(task));
  });
  zarel::registerHostCommands(dispatcher, services);
  zarel::watchStoredVaultRoot(store, watcher);

  return bridge.run(std::cin, dispatcher);
}
