#include "app/system_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/web_page.h"
#include "main/command_error.h"

namespace zarel {

void SystemUrlOpener::open(const std::string& url) {
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  // Qt's own reading of the address must agree with the catalogue's check.
  if (!isExternallyOpenable(address)) throw CommandError("Invalid address");
  if (!QDesktopServices::openUrl(address)) {
    throw CommandError("The system could not open the address");
  }
}

}  // namespace zarel
