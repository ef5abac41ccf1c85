#include "app/host_channel.h"

#include <QPointer>

#include "app/main_window.h"

namespace zarel {

using nlohmann::json;

HostChannel::HostChannel(const CommandDispatcher& dispatcher, MainWindow& window, QObject* parent)
    : QObject(parent), dispatcher_(dispatcher), window_(window) {}

void HostChannel::invoke(const QString& requestId, const QString& command, const QString& argsJson) {
  const std::string name = command.toStdString();
  const std::string args = argsJson.toStdString();
  if (runWindowCommand(requestId, name, args)) return;
  QPointer<HostChannel> self(this);
  dispatcher_.dispatch(name, args, [self, requestId](CommandReply reply) {
    if (self) emit self->replied(requestId, reply.ok, QString::fromStdString(reply.payload));
  });
}

bool HostChannel::runWindowCommand(const QString& requestId, const std::string& command,
                                   const std::string& argsJson) {
  json result = nullptr;
  if (command == "window_close") {
    window_.close();
  } else if (command == "window_minimize") {
    window_.showMinimized();
  } else if (command == "window_toggle_maximize") {
    window_.isMaximized() ? window_.showNormal() : window_.showMaximized();
  } else if (command == "window_set_fullscreen") {
    const json args = json::parse(argsJson.empty() ? "{}" : argsJson, nullptr, false);
    if (!args.is_object() || !args.contains("on") || !args["on"].is_boolean()) {
      emit replied(requestId, false,
                   "invalid args `on` for command `window_set_fullscreen`: expected a boolean");
      return true;
    }
    window_.setFullscreen(args["on"].get<bool>());
  } else if (command == "window_is_fullscreen") {
    result = window_.isFullScreen();
  } else if (command == "window_is_maximized") {
    result = window_.isMaximized();
  } else if (command == "window_start_dragging") {
    window_.startDragging();
  } else {
    return false;
  }
  emit replied(requestId, true, QString::fromStdString(result.dump()));
  return true;
}

}  // namespace zarel
