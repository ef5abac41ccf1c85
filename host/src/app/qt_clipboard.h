#pragma once

#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include "clipboard/clipboard_service.h"

namespace zarel {

// The system clipboard through Qt. One secret at a time is watched: a newer
// secret takes over the timer, and whatever replaced the secret (in this app
// or another) is never cleared.
class QtClipboard : public ClipboardService {
 public:
  QtClipboard();
  // A secret still on the clipboard leaves with the app, so no clipboard
  // manager takes it over.
  ~QtClipboard() override;

  void writeText(const std::string& text, const std::optional<std::string>& html) override;
  void writeSecret(const std::string& text, std::chrono::seconds clearAfter) override;

 private:
  void clearSecretIfStillThere();

  // Qt owns the data once set and deletes it when something replaces it,
  // which empties this pointer.
  QPointer<QMimeData> secret_;
  QTimer clearTimer_;
};

}  // namespace zarel
