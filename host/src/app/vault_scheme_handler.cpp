/*
 * Checks a request's method, origin and address, opens the named file through the vault and
 * streams it back. A refusal by the vault becomes a reply with the error text.
 */
#include "app/vault_scheme_handler.h"

#include <QBuffer>
#include <QFile>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>

#include "app/web_page.h"
#include "main/command_error.h"

namespace zarel {

void VaultSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // Only the query is removed before comparing, so another path or a fragment is denied too.
  if (job->requestMethod() != "GET" || !isAppOrigin(job->initiator()) ||
      url.toString(QUrl::RemoveQuery) != kVaultFilesUrl) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QUrlQuery query(url);
  if (!query.hasQueryItem("path")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Decoded here: path=a%20b.md asks the vault for "a b.md".
  const QString relativePath = query.queryItemValue("path", QUrl::FullyDecoded);
  try {
    UniqueFd fd = vault_.openForReading(relativePath.toStdString());
    // Read by the web engine on its own thread, straight from the open file.
    auto* file = new QFile(job);
    if (!file->open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      throw CommandError(file->errorString().toStdString());
    }
    // The QFile now closes the descriptor; keeping it here would close it twice. Had open()
    // failed, fd would still own it.
    fd.release();
    job->reply("application/octet-stream", file);
  } catch (const CommandError& e) {
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(e.what()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(kVaultReadErrorType, buffer);
  }
}

}  // namespace zarel
