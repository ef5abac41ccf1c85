/*
 * Passes termination signals to the event loop through a pipe: the handler writes a byte, and a
 * socket notifier on the read end runs the callback as ordinary code.
 */
#include "app/unix_signals.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#endif

namespace zarel {

#ifndef _WIN32

namespace {

// Global because a signal handler receives no context of its own.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: wake the event loop.
  [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void routeTerminationSignals(std::function<void()> onTerminate) {
  // Non-blocking, so the handler cannot hang on a full pipe and the draining loop ends once it is
  // empty. On failure no handlers are installed.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onTerminate = std::move(onTerminate)] {
    char buffer[16];
    // Signals that arrived together are drained into one call.
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    onTerminate();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

#else

void routeTerminationSignals(std::function<void()>) {}

#endif

}  // namespace zarel
