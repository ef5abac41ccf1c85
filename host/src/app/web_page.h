#pragma once

#include <QWebEnginePage>

#include "main/url_opener.h"

namespace zarel {

inline constexpr const char* kAppScheme = "zarel";
inline constexpr const char* kAppHost = "app";

// Where the app page comes from: the embedded assets at zarel://app/, or,
// in a debug build started with ZAREL_DEV_SERVER set, the development
// server on the local machine (http://127.0.0.1:5180/). Release builds never
// load anything else.
const QUrl& appStartUrl();

// True for the app page's own origin (see appStartUrl).
bool isAppOrigin(const QUrl& url);

// The app page: its main frame never leaves the app origin; links and new
// windows go to the same opener as the command open_url, which hands on only
// the addresses it allows. Its console stays in the page (DevTools show it):
// what the page's code and its libraries write there may name documents or
// hold their text, and the error stream of a desktop session ends up in the
// system's journal. The page's own log lines reach the host through
// debug_log.
class WebPage : public QWebEnginePage {
  Q_OBJECT

 public:
  WebPage(QWebEngineProfile* profile, UrlOpener& opener, QObject* parent = nullptr)
      : QWebEnginePage(profile, parent), opener_(opener) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  UrlOpener& opener_;
};

// Hands `url` to `opener` as open_url would; a refused address opens nothing.
void openOutside(UrlOpener& opener, const QUrl& url);

}  // namespace zarel
