/*
 * Stands in for real dialogs: each chooser passes only the command name to one shared lookup in a
 * JSON file. The file is parsed again at each call, so edits between dialogs take effect.
 * Suggested names and filters have no influence on the answer.
 */
#include "dialogs/dialog_service.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "vault/read_file.h"

namespace zarel {

std::optional<std::string> AnsweredDialogs::answersFileFromEnvironment() {
  // Unset and empty both mean that there is no answers file.
  const char* file = std::getenv("ZAREL_DIALOG_ANSWERS");
  if (!file || !*file) return std::nullopt;
  return std::string(file);
}

std::optional<std::string> AnsweredDialogs::answer(std::string_view command) const {
  try {
    const nlohmann::json answers = nlohmann::json::parse(readFileBytes(answersFile_));
    auto found = answers.find(command);
    // Null, numbers and other non-strings fall through to the cancelled result below.
    if (found != answers.end() && found->is_string()) return found->get<std::string>();
  } catch (const std::exception&) {
    // An unusable answers file behaves as a cancelled dialog.
  }
  return std::nullopt;
}

std::optional<std::string> AnsweredDialogs::chooseFolder(std::string_view command) {
  return answer(command);
}

std::optional<std::string> AnsweredDialogs::chooseSaveFile(std::string_view command,
                                                           const std::string&,
                                                           const std::optional<FileFilter>&) {
  return answer(command);
}

std::optional<std::string> AnsweredDialogs::chooseOpenFile(std::string_view command,
                                                           const FileFilter&) {
  return answer(command);
}

}  // namespace zarel
