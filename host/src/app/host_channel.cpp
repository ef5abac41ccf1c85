/*
 * Carries the page's commands to their handlers and the answers back, matched by request id.
 * invoke() first offers a command to the window operations, which answer at once; anything else is
 * converted to library JSON and handed to the dispatcher, whose callback emits the reply later.
 */
#include "app/host_channel.h"

#include <QJsonObject>
#include <QPointer>

#include "app/main_window.h"
#include "app/qt_json.h"
#include "main/bounded_json.h"

namespace zarel {

HostChannel::HostChannel(const CommandDispatcher& dispatcher, MainWindow& window, QObject* parent)
    : QObject(parent), dispatcher_(dispatcher), window_(window) {}

void HostChannel::invoke(const QString& requestId, const QString& command, const QJsonValue& args) {
  const std::string name = command.toStdString();
  if (runWindowCommand(requestId, name, args)) return;
  LibraryJson libraryArgs = toLibraryJson(args);
  if (libraryArgs.tooDeep) {
    emit replied(requestId, false,
                 QString::fromStdString("invalid args for command `" + name + "`: " + tooDeepJsonText()));
    return;
  }
  // The reply may come after this object is gone; the guarded pointer then reads null and the
  // reply is dropped.
  QPointer<HostChannel> self(this);
  dispatcher_.dispatchParsed(name, std::move(libraryArgs.value), [self, requestId](CommandReply reply) {
    if (!self) return;
    if (reply.ok) {
      emit self->replied(requestId, true, toChannelValue(reply.result));
    } else {
      emit self->replied(requestId, false, QString::fromStdString(reply.error));
    }
  });
}

bool HostChannel::runWindowCommand(const QString& requestId, const std::string& command,
                                   const QJsonValue& args) {
  // Commands without a result of their own answer with null.
  QVariant result = QVariant::fromValue(nullptr);
  if (command == "window_close") {
    window_.close();
  } else if (command == "window_minimize") {
    window_.showMinimized();
  } else if (command == "window_toggle_maximize") {
    window_.isMaximized() ? window_.showNormal() : window_.showMaximized();
  } else if (command == "window_set_fullscreen") {
    // Arguments that are not an object read as an empty one, so null, {} and {"on": 1} all end in
    // the error below.
    const QJsonValue on = args.toObject().value("on");
    if (!on.isBool()) {
      emit replied(requestId, false,
                   "invalid args `on` for command `window_set_fullscreen`: expected a boolean");
      // True means answered, even with an error; false would send the command on to the dispatcher
      // and bring a second reply.
      return true;
    }
    window_.setFullscreen(on.toBool());
  } else if (command == "window_is_fullscreen") {
    result = window_.isFullScreen();
  } else if (command == "window_is_maximized") {
    result = window_.isMaximized();
  } else if (command == "window_start_dragging") {
    window_.startDragging();
  } else {
    return false;
  }
  emit replied(requestId, true, result);
  return true;
}

}  // namespace zarel
