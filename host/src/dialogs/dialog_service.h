#pragma once

#include <optional>
#include <string>

namespace zarel {

// Native dialogs the commands open. Each returns the chosen path, or
// nothing when the user cancelled.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual std::optional<std::string> chooseFolder() = 0;
};

// Answers dialogs from the JSON file named by ZAREL_DIALOG_ANSWERS, read at
// every dialog: {"select_vault_directory": "/abs/folder" | null}. A missing
// or unreadable file, or a missing answer, counts as cancelled. For
// end-to-end tests only; nothing else sets the variable.
class AnsweredDialogs : public DialogService {
 public:
  explicit AnsweredDialogs(std::string answersFile) : answersFile_(std::move(answersFile)) {}
  std::optional<std::string> chooseFolder() override;

  // The answers file when the environment names one.
  static std::optional<std::string> answersFileFromEnvironment();

 private:
  std::optional<std::string> answer(const char* command) const;
  std::string answersFile_;
};

// Where no window can show a dialog (the headless bridge): always cancelled.
class NoDialogs : public DialogService {
 public:
  std::optional<std::string> chooseFolder() override { return std::nullopt; }
};

}  // namespace zarel
