#pragma once

#include "dialogs/dialog_service.h"

class QWidget;

namespace zarel {

// The system's standard dialogs, modal to the main window, with no title
// or starting folder of their own.
class QtDialogs : public DialogService {
 public:
  explicit QtDialogs(QWidget& parent) : parent_(parent) {}
  std::optional<std::string> chooseFolder(std::string_view command) override;
  std::optional<std::string> chooseSaveFile(std::string_view command,
                                            const std::string& suggestedName,
                                            const std::optional<FileFilter>& filter) override;
  std::optional<std::string> chooseOpenFile(std::string_view command,
                                            const FileFilter& filter) override;

 private:
  QWidget& parent_;
};

}  // namespace zarel
