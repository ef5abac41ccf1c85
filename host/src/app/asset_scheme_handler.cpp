/*
 * Looks up a GET request's path in the embedded asset table, decompresses the matching asset on
 * first use and replies from the cached bytes.
 */
#include "app/asset_scheme_handler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include "app/web_page.h"

namespace zarel {

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != kAppHost || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const EmbeddedAsset* asset = findAsset(assets_, url.path().toStdString());
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The key is the asset's address in the table. A failed decompression stores nothing, so the
  // next request tries again.
  auto cached = decoded_.find(asset);
  if (cached == decoded_.end()) {
    const std::optional<std::string> content = decompressAsset(*asset);
    if (!content) {
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    cached = decoded_.insert(asset, QByteArray::fromStdString(*content));
  }
  // Parented to the job, so the buffer lasts as long as the reply that reads it.
  auto* buffer = new QBuffer(job);
  buffer->setData(*cached);
  buffer->open(QIODevice::ReadOnly);
  job->reply(asset->mimeType, buffer);
}

}  // namespace zarel
