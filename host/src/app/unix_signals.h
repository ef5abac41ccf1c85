#pragma once

#include <functional>

namespace zarel {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop, so that a
// system request to end the process takes the normal exit path (which saves
// the web view's storage) instead of killing it mid-write. No-op on Windows.
void routeTerminationSignals(std::function<void()> onTerminate);

}  // namespace zarel
