#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QThread>

namespace zarel {

namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kConnectAttempts = 5;
constexpr const char* kShowRequest = "show\n";

}  // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent),
      serverName_(QStringLiteral("zarel-") +
                  QString::fromLatin1(QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(24))),
      lock_(std::make_unique<QLockFile>(dataDir + QStringLiteral("/instance.lock"))) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (socket->readAll().startsWith("show")) emit activationRequested();
        socket->disconnectFromServer();
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

bool SingleInstance::claim() {
  // A lock whose process is gone is stale and taken over.
  if (lock_->tryLock(0)) {
    QLocalServer::removeServer(serverName_);
    server_.listen(serverName_);
    return true;
  }
  askRunningToShow();
  return false;
}

bool SingleInstance::askRunningToShow() const {
  // The running app may still be starting its server: try a few times.
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
      socket.write(kShowRequest);
      socket.waitForBytesWritten(kConnectTimeoutMs);
      socket.waitForDisconnected(kConnectTimeoutMs);
      return true;
    }
    QThread::msleep(200);
  }
  return false;
}

}  // namespace zarel
