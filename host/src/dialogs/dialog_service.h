#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dialogs/file_filter.h"

namespace zarel {

// Native dialogs the commands open. Each returns the chosen path, or
// nothing when the user cancelled. `command` names the command that asks;
// only the answering double below reads it.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual std::optional<std::string> chooseFolder(std::string_view command) = 0;
  // `suggestedName` may be empty; without a filter every file is offered.
  virtual std::optional<std::string> chooseSaveFile(std::string_view command,
                                                    const std::string& suggestedName,
                                                    const std::optional<FileFilter>& filter) = 0;
  virtual std::optional<std::string> chooseOpenFile(std::string_view command,
                                                    const FileFilter& filter) = 0;
};

// Answers dialogs from the JSON file named by ZAREL_DIALOG_ANSWERS, read at
// every dialog and keyed by the asking command's name, for example
// {"select_vault_directory": "/abs/folder", "export_file": null}. A missing
// or unreadable file, or a missing or null answer, counts as cancelled. For
// end-to-end tests only; nothing else sets the variable.
class AnsweredDialogs : public DialogService {
 public:
  explicit AnsweredDialogs(std::string answersFile) : answersFile_(std::move(answersFile)) {}
  std::optional<std::string> chooseFolder(std::string_view command) override;
  std::optional<std::string> chooseSaveFile(std::string_view command, const std::string&,
                                            const std::optional<FileFilter>&) override;
  std::optional<std::string> chooseOpenFile(std::string_view command, const FileFilter&) override;

  // The answers file when the environment names one.
  static std::optional<std::string> answersFileFromEnvironment();

 private:
  std::optional<std::string> answer(std::string_view command) const;
  std::string answersFile_;
};

// Where no window can show a dialog (the headless bridge): always cancelled.
class NoDialogs : public DialogService {
 public:
  std::optional<std::string> chooseFolder(std::string_view) override { return std::nullopt; }
  std::optional<std::string> chooseSaveFile(std::string_view, const std::string&,
                                            const std::optional<FileFilter>&) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseOpenFile(std::string_view, const FileFilter&) override {
    return std::nullopt;
  }
};

}  // namespace zarel
