/*
 * Turns the command line into a ToolArguments, or throws a UsageError with the text to show. The
 * first argument picks the command, which then decides the options accepted and the number of
 * operands required. Only the form of the arguments is checked: no folder or descriptor is touched
 * here.
 */
#include "vaulttool/tool_arguments.h"

#include <charconv>

namespace zarel::vaulttool {

const char* const kUsage =
    "Usage:\n"
    "  zarel-vault info DIR\n"
    "  zarel-vault check [--recovery] [--password-fd N | --recovery-fd N] DIR\n"
    "  zarel-vault export [--include-secrets] [--yes] [--recovery] [--password-fd N | --recovery-fd N] DIR OUT\n"
    "\n"
    "  info     the vault's configuration and what it holds, without a password\n"
    "  check    opens every sealed file and checks that the manifest, its journal and\n"
    "           the files agree; reads only, never writes\n"
    "  export   writes every document and the workspace IN PLAINTEXT into the new folder OUT\n"
    "\n"
    "  --recovery          unlock with the recovery key instead of the password\n"
    "  --password-fd N     read the password from file descriptor N (up to a newline)\n"
    "  --recovery-fd N     read the recovery key from file descriptor N\n"
    "  --include-secrets   also write the values of secret blocks and of the workspace's\n"
    "                      secret fields (without it they are written as \"[secret not exported]\")\n"
    "  --yes               confirm the plaintext export without being asked\n"
    "\n"
    "The password is asked on the terminal without echo; it is never taken from an argument.\n"
    "Exit status: 0 done, nothing wrong; 1 problems found (check) or not everything exported;\n"
    "2 the command could not run (usage, not a vault, wrong password); 130 cancelled.\n";

namespace {

// The whole text must be a number: "3x" stops before the end, "" has no digits and a value too
// large for int gives an error. from_chars accepts a minus sign, so "-1" needs its own test.
int parseFd(const std::string& option, const std::string& value) {
  int fd = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
  if (error != std::errc() || end != value.data() + value.size() || fd < 0) {
    throw UsageError(option + " needs a file descriptor number");
  }
  return fd;
}

}  // namespace

ToolArguments parseArguments(const std::vector<std::string>& args) {
  ToolArguments parsed;
  // Help is recognised only as the first argument, and the rest is then ignored; the default
  // command is already kHelp.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") return parsed;
  const std::string& command = args[0];
  if (command == "info") parsed.command = Command::kInfo;
  else if (command == "check") parsed.command = Command::kCheck;
  else if (command == "export") parsed.command = Command::kExport;
  else throw UsageError("Unknown command: " + command);

  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument is an operand, which also guards the look at arg[0]. After "--" a folder
    // name may begin with a dash, as in `info -- -vault`.
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    // `info` needs no key, so the unlocking options are unknown to it.
    const bool unlocks = parsed.command != Command::kInfo;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--recovery" && unlocks) {
      parsed.recovery = true;
    } else if ((arg == "--password-fd" || arg == "--recovery-fd") && unlocks) {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a file descriptor number");
      // One descriptor at most: giving the same option twice is refused as well.
      if (parsed.secretFd) throw UsageError("Give one of --password-fd and --recovery-fd");
      // Takes the next argument whatever it looks like and steps over it, so that the loop does
      // not read it as an operand.
      parsed.secretFd = parseFd(arg, args[++i]);
      if (arg == "--recovery-fd") parsed.recovery = true;
    } else if (arg == "--include-secrets" && parsed.command == Command::kExport) {
      parsed.includeSecrets = true;
    } else if (arg == "--yes" && parsed.command == Command::kExport) {
      parsed.confirmed = true;
    } else if (arg.starts_with("--password") && !arg.starts_with("--password-fd")) {
      // Catches forms such as "--password=x" before the general error below, which would repeat
      // the argument, and so the password, in its text.
      throw UsageError("A password is never taken from the command line: use the prompt or --password-fd");
    } else {
      // Options that belong to another command end here too: `check --yes` is an error and is not
      // ignored.
      throw UsageError("Unknown option for " + command + ": " + arg);
    }
  }
  const size_t wanted = parsed.command == Command::kExport ? 2 : 1;
  // The count is exact, so operands[0] exists for every command and operands[1] for export.
  if (operands.size() != wanted) {
    throw UsageError(parsed.command == Command::kExport ? "export needs the vault folder and a new output folder"
                                                        : command + " needs the vault folder");
  }
  parsed.vault = operands[0];
  if (parsed.command == Command::kExport) parsed.out = operands[1];
  return parsed;
}

}  // namespace zarel::vaulttool
