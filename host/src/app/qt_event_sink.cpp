#include "app/qt_event_sink.h"

#include <QMetaObject>

namespace zarel {

void QtEventSink::send(const std::string& name, const nlohmann::json& payload) {
  QPointer<HostChannel> channel = channel_;
  if (!channel) return;
  const QString eventName = QString::fromStdString(name);
  const QString payloadJson = QString::fromStdString(payload.dump());
  QMetaObject::invokeMethod(
      channel.data(),
      [channel, eventName, payloadJson] {
        if (channel) Q_EMIT channel->hostEvent(eventName, payloadJson);
      },
      Qt::AutoConnection);
}

}  // namespace zarel
