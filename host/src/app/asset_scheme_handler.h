/*
 * Answers web engine requests from a table of compressed assets and remembers what it has
 * decompressed.
 */
#pragma once

#include <QHash>
#include <QWebEngineUrlSchemeHandler>

#include "assets/asset_table.h"

namespace zarel {

// Serves the embedded web application on zarel://app/.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  explicit AssetSchemeHandler(const EmbeddedAssets& assets, QObject* parent = nullptr)
      : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  // Not owned: the table must outlive the handler, and its entries' addresses serve as keys below.
  const EmbeddedAssets& assets_;
  QHash<const EmbeddedAsset*, QByteArray> decoded_;
};

}  // namespace zarel
