/*
 * Converts an event on the caller's thread and emits it on the channel's; with no channel attached
 * the event is dropped.
 */
#include "app/qt_event_sink.h"

#include <QMetaObject>

#include "app/qt_json.h"

namespace zarel {

void QtEventSink::send(const std::string& name, const nlohmann::json& payload) {
  QPointer<HostChannel> channel = channel_;
  if (!channel) return;
  const QString eventName = QString::fromStdString(name);
  const QVariant payloadValue = toChannelValue(payload);
  QMetaObject::invokeMethod(
      channel.data(),
      [channel, eventName, payloadValue] {
        // Checked again because a queued call may outlive the channel.
        if (channel) Q_EMIT channel->hostEvent(eventName, payloadValue);
      },
      Qt::AutoConnection);
}

}  // namespace zarel
