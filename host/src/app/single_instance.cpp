/*
 * Settles which process runs, with a lock file as the authority and a local socket for talking to
 * its holder. A launch that gets the lock starts the server; one that does not asks the holder to
 * show itself, and tries both again until it is answered or the deadline passes. Answers come from
 * the holder's event loop, so none are given while that loop is not running.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace zarel {

namespace {

constexpr int kAnswerTimeoutMs = 2000;
// Covers the page's save before the app ends and the teardown after it.
constexpr int kEndingAppWaitMs = 30000;
constexpr int kRetryMs = 200;
constexpr const char* kShowRequest = "show\n";
constexpr const char* kShownAnswer = "shown\n";
constexpr const char* kEndingAnswer = "ending\n";

}  // namespace

// The server name takes the first 24 hex digits (96 bits) of the folder's hash, which keeps it
// short whatever the path's length or characters.
SingleInstance::SingleInstance(const QString& dataDir, QObject* parent)
    : QObject(parent),
      serverName_(QStringLiteral("zarel-") +
                  QString::fromLatin1(QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(24))),
      lock_(std::make_unique<QLockFile>(dataDir + QStringLiteral("/instance.lock"))) {
  // Applied when the server starts listening, so it must be set before claim().
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { answer(*socket); });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

void SingleInstance::answer(QLocalSocket& socket) {
  if (!socket.readAll().startsWith("show")) {
    socket.disconnectFromServer();
    return;
  }
  if (ending_ && ending_()) {
    socket.write(kEndingAnswer);
  } else {
    emit activationRequested();
    socket.write(kShownAnswer);
  }
  // Leaves once the answer is written.
  socket.disconnectFromServer();
}

SingleInstance::Claim SingleInstance::claim() {
  const QDeadlineTimer deadline(kEndingAppWaitMs);
  for (;;) {
    // A lock whose process is gone is stale and taken over.
    if (lock_->tryLock(0)) {
      // Done only with the lock held, as removing the name earlier could cut off a running app. A
      // socket file left by a crash would otherwise make listen() fail on Unix.
      QLocalServer::removeServer(serverName_);
      server_.listen(serverName_);
      return Claim::Run;
    }
    // No answer: the running app is still starting its server, or ending.
    if (askRunningToShow()) return Claim::Forwarded;
    // Tested only between attempts, whose socket waits last up to 2 s each, so the return can come
    // somewhat later than 30 s.
    if (deadline.hasExpired()) return Claim::StillEnding;
    QThread::msleep(kRetryMs);
  }
}

bool SingleInstance::askRunningToShow() const {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(kAnswerTimeoutMs)) return false;
  socket.write(kShowRequest);
  if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) return false;
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(kAnswerTimeoutMs)) reply += socket.readAll();
  reply += socket.readAll();
  // An "ending" answer, a silent peer and a partial reply all give false, which sends claim() back
  // to the lock.
  return reply.startsWith(kShownAnswer);
}

void SingleInstance::answerEndingWhile(std::function<bool()> ending) { ending_ = std::move(ending); }

// The lock stays held until this object is destroyed, so a waiting launch cannot run before then.
void SingleInstance::stopAnswering() { server_.close(); }

}  // namespace zarel
