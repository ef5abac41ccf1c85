#include "app/system_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "main/command_error.h"

namespace zarel {

void SystemUrlOpener::open(const std::string& url) {
  checkOpenableAddress(url);
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  // Qt's own reading of the address must agree with the check.
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) {
    throw CommandError("Invalid address");
  }
  if (!QDesktopServices::openUrl(address)) {
    throw CommandError("The system could not open the address");
  }
}

}  // namespace zarel
