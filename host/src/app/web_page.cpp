#include "app/web_page.h"

#include <QDesktopServices>

namespace zarel {

bool isExternallyOpenable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

bool isAppOrigin(const QUrl& url) {
  return url.scheme() == kAppScheme && url.host() == kAppHost && url.port() == -1;
}

namespace {

// Stands in for a window the page asked to open: its first navigation goes
// to the system's opener (when allowed), then it goes away.
class ExternalOpenerPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (isExternallyOpenable(url)) QDesktopServices::openUrl(url);
    deleteLater();
    return false;
  }
};

}  // namespace

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (isAppOrigin(url)) return true;
  if (!isMainFrame && url.scheme() == "about") return true;
  if (type == NavigationTypeLinkClicked && isExternallyOpenable(url)) {
    QDesktopServices::openUrl(url);
  }
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  return new ExternalOpenerPage(profile(), this);
}

}  // namespace zarel
