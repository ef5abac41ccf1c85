#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>

#include "main/command_dispatcher.h"

namespace zarel {

class MainWindow;

// The object the page reaches over the web channel: every command goes in
// through invoke() and comes back through replied(); host events go out
// through hostEvent(). Arguments, results and payloads are JSON values that
// the channel encodes once. Window operations of the page's own title bar
// are answered here, everything else by the command catalogue.
class HostChannel : public QObject {
  Q_OBJECT

 public:
  HostChannel(const CommandDispatcher& dispatcher, MainWindow& window, QObject* parent = nullptr);

  Q_INVOKABLE void invoke(const QString& requestId, const QString& command, const QJsonValue& args);

 signals:
  // payload: the result when ok, otherwise the error text (see toChannelValue).
  void replied(const QString& requestId, bool ok, const QVariant& payload);
  void hostEvent(const QString& name, const QVariant& payload);

 private:
  bool runWindowCommand(const QString& requestId, const std::string& command, const QJsonValue& args);

  const CommandDispatcher& dispatcher_;
  MainWindow& window_;
};

}  // namespace zarel
