#include "app/web_page.h"

#include "main/command_error.h"

namespace zarel {

const QUrl& appStartUrl() {
  static const QUrl start = [] {
#ifndef NDEBUG
    if (qEnvironmentVariableIsSet("ZAREL_DEV_SERVER")) return QUrl(QStringLiteral("http://127.0.0.1:5180/"));
#endif
    return QUrl(QStringLiteral("%1://%2/").arg(kAppScheme, kAppHost));
  }();
  return start;
}

bool isAppOrigin(const QUrl& url) {
  const QUrl& app = appStartUrl();
  return url.scheme() == app.scheme() && url.host() == app.host() && url.port() == app.port();
}

namespace {

// Stands in for a window the page asked to open: its first navigation goes
// to the opener, then it goes away.
class ExternalOpenerPage : public QWebEnginePage {
 public:
  ExternalOpenerPage(QWebEngineProfile* profile, UrlOpener& opener, QObject* parent)
      : QWebEnginePage(profile, parent), opener_(opener) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    openOutside(opener_, url);
    deleteLater();
    return false;
  }

 private:
  UrlOpener& opener_;
};

}  // namespace

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (isAppOrigin(url)) return true;
  if (!isMainFrame && url.scheme() == "about") return true;
  if (type == NavigationTypeLinkClicked) openOutside(opener_, url);
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  return new ExternalOpenerPage(profile(), opener_, this);
}

void openOutside(UrlOpener& opener, const QUrl& url) {
  try {
    opener.open(url.toString(QUrl::FullyEncoded).toStdString());
  } catch (const CommandError&) {
    // Refused or not opened: a link that leads nowhere, as in a browser.
  }
}

}  // namespace zarel
