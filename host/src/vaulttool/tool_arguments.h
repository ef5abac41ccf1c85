#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarel::vaulttool {

enum class Command { kInfo, kCheck, kExport, kHelp };

struct ToolArguments {
  Command command = Command::kHelp;
  std::string vault;
  std::string out;
  // Unlock with the recovery key instead of the password.
  bool recovery = false;
  // Read the password or recovery key from this descriptor instead of the terminal.
  std::optional<int> secretFd;
  bool includeSecrets = false;
  // The export's plaintext warning, confirmed beforehand.
  bool confirmed = false;
};

// Parses the command line (without the program name); throws UsageError.
ToolArguments parseArguments(const std::vector<std::string>& args);

class UsageError : public std::exception {
 public:
  explicit UsageError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

extern const char* const kUsage;

}  // namespace zarel::vaulttool
