/*
 * Puts text on the system clipboard and takes a secret off again, by timer or at destruction. The
 * pointer to the last secret's data ties the two together, since clearing happens only while the
 * clipboard still holds that very object.
 */
#include "app/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zarel {

QtClipboard::QtClipboard() {
  clearTimer_.setSingleShot(true);
  QObject::connect(&clearTimer_, &QTimer::timeout, [this] { clearSecretIfStillThere(); });
}

QtClipboard::~QtClipboard() { clearSecretIfStillThere(); }

void QtClipboard::writeText(const std::string& text, const std::optional<std::string>& html) {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(text));
  if (html) data->setHtml(QString::fromStdString(*html));
  QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::writeSecret(const std::string& text, std::chrono::seconds clearAfter) {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(text));
  for (const auto& [type, content] : secretClipboardMarks()) {
    data->setData(QString::fromStdString(type), QByteArray::fromStdString(content));
  }
  QGuiApplication::clipboard()->setMimeData(data);
  secret_ = data;
  if (clearAfter.count() > 0) {
    // Starting a running timer restarts it, so an earlier secret's countdown cannot cut this one
    // short.
    clearTimer_.start(clearAfter);
  } else {
    clearTimer_.stop();
  }
}

void QtClipboard::clearSecretIfStillThere() {
  clearTimer_.stop();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Objects are compared, not text: the same text copied again through writeText is a new object
  // and stays.
  if (secret_ && clipboard->ownsClipboard() && clipboard->mimeData() == secret_) clipboard->clear();
  secret_.clear();
}

}  // namespace zarel
