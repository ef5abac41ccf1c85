/*
 * Asks the user for a path through Qt's static file dialogs, which return only once the user has
 * answered, and turns the answer into an optional string. They must be called on the GUI thread.
 */
#include "app/qt_dialogs.h"

#include <QFileDialog>

namespace zarel {

namespace {

std::optional<std::string> chosen(const QString& path) {
  // Qt reports a cancelled dialog as an empty path.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

QString qtFilter(const FileFilter& filter) { return QString::fromStdString(filterText(filter)); }

}  // namespace

// The command name has no use here, so the parameter stays unnamed.
std::optional<std::string> QtDialogs::chooseFolder(std::string_view) {
  return chosen(
      QFileDialog::getExistingDirectory(&parent_, QString(), QString(), QFileDialog::ShowDirsOnly));
}

std::optional<std::string> QtDialogs::chooseSaveFile(std::string_view,
                                                     const std::string& suggestedName,
                                                     const std::optional<FileFilter>& filter) {
  // The suggested name takes the place of the starting path; without a filter the empty string
  // leaves all files listed.
  return chosen(QFileDialog::getSaveFileName(&parent_, QString(),
                                             QString::fromStdString(suggestedName),
                                             filter ? qtFilter(*filter) : QString()));
}

std::optional<std::string> QtDialogs::chooseOpenFile(std::string_view, const FileFilter& filter) {
  return chosen(QFileDialog::getOpenFileName(&parent_, QString(), QString(), qtFilter(filter)));
}

}  // namespace zarel
