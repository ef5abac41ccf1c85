#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace zarel {

// One app per user and application-data folder: a second launch asks the
// running app to bring its window forward and ends, so two processes never
// watch and write the same vault. A crashed app's lock is taken over.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);

  // True when this process is the one to run; false after it asked the
  // running one to come forward.
  bool claim();

 signals:
  void activationRequested();

 private:
  bool askRunningToShow() const;

  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace zarel
