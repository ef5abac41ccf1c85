#pragma once

#include <QWebEnginePage>

namespace zarel {

inline constexpr const char* kAppScheme = "zarel";
inline constexpr const char* kAppHost = "app";

// True for the app's own origin, zarel://app.
bool isAppOrigin(const QUrl& url);

// True for http, https and mailto: the only addresses handed to the
// system's opener.
bool isExternallyOpenable(const QUrl& url);

// The app page: its main frame never leaves the app origin; links and new
// windows with an allowed address go to the system's opener instead.
class WebPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

}  // namespace zarel
