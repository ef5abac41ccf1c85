#include "app/qt_dialogs.h"

#include <QFileDialog>

namespace zarel {

std::optional<std::string> QtDialogs::chooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(&parent_, QString(), QString(),
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace zarel
