#pragma once

#include "dialogs/dialog_service.h"

class QWidget;

namespace zarel {

// The system's standard dialogs, modal to the main window.
class QtDialogs : public DialogService {
 public:
  explicit QtDialogs(QWidget& parent) : parent_(parent) {}
  std::optional<std::string> chooseFolder() override;

 private:
  QWidget& parent_;
};

}  // namespace zarel
