#pragma once

#include <QObject>
#include <QString>

#include "main/command_dispatcher.h"

namespace zarel {

class MainWindow;

// The object the page reaches over the web channel: every command goes in
// through invoke() and comes back through replied(); host events go out
// through hostEvent(). Window operations of the page's own title bar are
// answered here, everything else by the command catalogue.
class HostChannel : public QObject {
  Q_OBJECT

 public:
  HostChannel(const CommandDispatcher& dispatcher, MainWindow& window, QObject* parent = nullptr);

  Q_INVOKABLE void invoke(const QString& requestId, const QString& command, const QString& argsJson);

 signals:
  void replied(const QString& requestId, bool ok, const QString& payload);
  void hostEvent(const QString& name, const QString& payloadJson);

 private:
  bool runWindowCommand(const QString& requestId, const std::string& command,
                        const std::string& argsJson);

  const CommandDispatcher& dispatcher_;
  MainWindow& window_;
};

}  // namespace zarel
