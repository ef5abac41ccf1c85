#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalSocket;

namespace zarel {

// One app per user and application-data folder: a second launch asks the
// running app to bring its window forward and ends, so two processes never
// watch and write the same vault. A crashed app's lock is taken over, and a
// launch that meets an app still ending waits for it to let go, then runs.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Claim {
    // This process is the one to run.
    Run,
    // The running app brought its window forward; this one ends.
    Forwarded,
    // An app that is ending did not let go in time.
    StillEnding,
  };

  explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);

  Claim claim();
  // While `ending` holds, later launches are told to wait for this app to end
  // rather than handed a window that is about to go.
  void answerEndingWhile(std::function<bool()> ending);
  // The event loop has stopped: later launches wait for the lock without asking.
  void stopAnswering();

 signals:
  void activationRequested();

 private:
  bool askRunningToShow() const;
  void answer(QLocalSocket& socket);

  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  std::function<bool()> ending_;
};

}  // namespace zarel
