#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "vault/vault_files.h"

namespace zarel {

// Serves vault files as bytes to the app page, read-only:
//   GET zarel-vault://vault/read?path=<vault-relative path, percent-encoded>
// A file is answered as "application/octet-stream"; a path the vault refuses
// or a file that cannot be read as kVaultReadErrorType, with the error text
// (the same as vault_read_binary_base64's) as its body. Requests that do not
// come from the app's own origin, or are not GET, are refused outright.
class VaultSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  VaultSchemeHandler(const VaultFiles& vault, QObject* parent = nullptr)
      : QWebEngineUrlSchemeHandler(parent), vault_(vault) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const VaultFiles& vault_;
};

inline constexpr const char* kVaultScheme = "zarel-vault";
inline constexpr const char* kVaultFilesUrl = "zarel-vault://vault/read";
inline constexpr const char* kVaultReadErrorType = "application/x-zarel-error";

}  // namespace zarel
