// zarel-vault: reads a vault without the app. `info` shows its configuration
// and what it holds, `check` opens every sealed file and checks that they
// agree, `export` writes the documents and the workspace in plaintext.
#include <signal.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "vaultformat/sealing.h"
#include "vaultformat/vault_check.h"
#include "vaultformat/vault_export.h"
#include "vaultformat/vault_reader.h"
#include "vaulttool/terminal_input.h"
#include "vaulttool/tool_arguments.h"
#include "vaulttool/vault_summary.h"

namespace {

using namespace zarel::vaultformat;
using zarel::vaulttool::Command;
using zarel::vaulttool::ToolArguments;

// The exit statuses that the usage text promises; scripts may depend on them, so both have to
// change together.
constexpr int kDone = 0;
constexpr int kProblems = 1;
constexpr int kCannotRun = 2;
constexpr int kCancelled = 130;

// Set by the signal handler and polled by the export, which stops at a point of its own choosing;
// the handler does nothing else.
std::atomic<bool> gInterrupted{false};

extern "C" void onInterrupt(int) { gInterrupted = true; }

// Progress on the error stream, when it is a terminal: a line rewritten in place, a few times a second.
class TerminalProgress : public CheckProgress {
 public:
  TerminalProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}
  ~TerminalProgress() override { clear(); }

  // Draws at most once in 100 ms, whatever the rate of calls, but never skips the call where
  // `done` equals `total`, so the last state is shown. The line is erased before each drawing, as
  // a shorter text would leave the end of the longer one behind.
  void advance(std::string_view phase, size_t done, size_t total) override {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // A string_view need not end in a zero byte, so its length is passed along.
    std::fprintf(stderr, "\r\033[K%.*s %zu/%zu", static_cast<int>(phase.size()), phase.data(), done, total);
    shown_ = true;
  }

  // May be called repeatedly: `shown_` makes a second call do nothing, so the destructor can
  // follow an explicit clear without erasing other output.
  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// A given descriptor goes before the terminal, so that scripts can run without one. Either way an
// empty answer throws.
SecretBytes askForSecret(const ToolArguments& args) {
  if (args.secretFd) return zarel::vaulttool::readSecretFromFd(*args.secretFd);
  return zarel::vaulttool::promptSecret(args.recovery ? "Recovery key: " : "Password: ");
}

// The master key, or an explanation on the error stream and nullopt.
std::optional<SecretBytes> unlock(const VaultConfig& config, const ToolArguments& args) {
  SecretBytes secret = askForSecret(args);
  // The derivation takes a moment with a new vault's limits, longer with larger ones.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  // Only a terminal gets this notice, so a redirected error stream is spared the control sequence
  // that erases it.
  if (terminal) std::fputs("Deriving the vault key...", stderr);
  struct ClearLine {
    bool terminal;
    ~ClearLine() {
      if (terminal) std::fputs("\r\033[K", stderr);
    }
  } clear{terminal};
  try {
    SecretBytes masterKey =
        args.recovery ? unlockWithRecoveryKey(config, secret.view()) : unlockWithPassword(config, secret.view());
    // A legacy vault's password key is its master key: only opening the manifest tells a wrong password.
    if (!config.keys) {
      // The opened bytes are dropped; what counts is whether opening throws, which the handler
      // below then reports like a failed unlock.
      if (const auto manifest = VaultFolder(args.vault).read(kManifestFile)) openSealedBytes(*manifest, masterKey);
    }
    return masterKey;
  } catch (const FormatError& failure) {
    // FormatError carries only text, so a wrong key is told from other failures by comparing the
    // message with kCannotDecrypt. Rewording the message where it is thrown would lose this
    // explanation.
    if (std::string(failure.what()) == kCannotDecrypt) {
      std::cerr << (args.recovery ? "Wrong recovery key" : "Wrong password")
                << " (or the key wrap in vault.json is damaged)\n";
    } else {
      std::cerr << failure.what() << "\n";
    }
    return std::nullopt;
  }
}

void printFindings(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    std::cout << (finding.severity == Severity::kError ? "error: " : "warning: ") << finding.path << ": "
              << finding.message << "\n";
  }
}

// Zero takes the plural: "0 errors", "1 error", "2 errors".
std::string plural(size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Needs no key, so it runs without any prompt; a folder that is no vault throws from
// readVaultConfig and ends in main.
int runInfo(const ToolArguments& args) {
  const VaultFolder folder(args.vault);
  std::cout << zarel::vaulttool::describeVault(folder, readVaultConfig(folder));
  return kDone;
}

// The configuration is read before the password is asked, so a wrong folder fails at once. unlock
// has already explained its own failure, so an empty key only sets the exit status.
int runCheck(const ToolArguments& args) {
  const VaultFolder folder(args.vault);
  const VaultConfig config = readVaultConfig(folder);
  const auto masterKey = unlock(config, args);
  if (!masterKey) return kCannotRun;
  TerminalProgress progress;
  const CheckReport report = checkVault(folder, *masterKey, &progress);
  // Findings go to the output stream and progress to the error stream, but both may be the same
  // terminal, so the progress line has to go first.
  progress.clear();
  printFindings(report.findings);
  std::cout << "Checked " << plural(report.documents, "document", "documents") << " (" << report.documentsInTrash
            << " in the trash), " << plural(report.sealedValues, "sealed value", "sealed values") << " inside them";
  // Kinds the vault does not have are left out of the sentence and not shown as 0.
  if (report.revisionCopies) std::cout << ", " << plural(report.revisionCopies, "revision copy", "revision copies");
  if (report.manifestBackups) std::cout << ", " << plural(report.manifestBackups, "manifest backup", "manifest backups");
  if (report.attachments) std::cout << ", " << plural(report.attachments, "attachment", "attachments");
  if (report.syncFiles) std::cout << ", " << plural(report.syncFiles, "file of sync", "files of sync");
  std::cout << (report.workspace ? " and the workspace" : "") << ".\n";
  if (report.journalChanges) {
    std::cout << "manifest.journal holds " << plural(report.journalChanges, "change", "changes")
              << " not yet saved into manifest.enc; the app replays them at the next unlock (the check read them too).\n";
  }
  if (report.openConflicts || report.droppedVersions) {
    std::cout << "Sync keeps " << plural(report.openConflicts, "open conflict", "open conflicts") << " and "
              << plural(report.droppedVersions, "version a resolution dropped", "versions resolutions dropped")
              << "; the export writes them.\n";
  }
  // With separate key wraps only the one used for unlocking was opened, so the report says which
  // remains untested. A legacy vault has no wraps and gets no such line.
  if (config.keys) {
    std::cout << (args.recovery ? "Opened with the recovery key; the password's key wrap was not tested.\n"
                                : "Opened with the password; the recovery key's wrap was not tested.\n");
  }
  const size_t errors = report.count(Severity::kError);
  std::cout << plural(errors, "error", "errors") << ", "
            << plural(report.count(Severity::kWarning), "warning", "warnings") << ".\n";
  // Warnings alone still count as success: 0 errors and 3 warnings give exit status 0.
  return errors == 0 ? kDone : kProblems;
}

int runExport(const ToolArguments& args) {
  const VaultFolder folder(args.vault);
  const VaultConfig config = readVaultConfig(folder);
  // Asked before the password, so that someone who declines never has to type it. With --yes the
  // question is skipped and no terminal is needed for it.
  if (!args.confirmed) {
    const std::string question =
        "zarel-vault writes every document of the vault and its workspace IN PLAINTEXT into\n  " + args.out +
        "\nAnyone who can read that folder can read them" +
        (args.includeSecrets ? ", secret values included" : " (secret values are left out)") +
        ".\nType \"yes\" to go on: ";
    // Anything but "yes" ends with status 2, not with 130, which is kept for an export interrupted
    // while running.
    if (!zarel::vaulttool::confirmOnTerminal(question)) {
      std::cerr << "Nothing was exported.\n";
      return kCannotRun;
    }
  }
  const auto masterKey = unlock(config, args);
  if (!masterKey) return kCannotRun;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  // Must come after unlock: promptSecret puts these signals back to their default action when it
  // returns, which would undo handlers installed earlier. Until here Ctrl-C therefore ends the
  // tool at once, and from here on it only sets the flag.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  TerminalProgress progress;
  ExportReport report;
  try {
    // The flag is passed as a callback, so the export code knows nothing of signals. A signal that
    // arrives after its last poll changes nothing: the export completes and is reported as done.
    report = exportVault(folder, *masterKey, args.out, {args.includeSecrets}, &progress, [] { return gInterrupted.load(); });
  } catch (const FormatError&) {
    progress.clear();
    // exportVault throws the same type for a cancel and for a failure, so the flag tells them
    // apart. Without a signal the error goes on to main, which prints it and gives status 2.
    if (gInterrupted) {
      std::cerr << "The export was cancelled; nothing was written.\n";
      return kCancelled;
    }
    throw;
  }
  progress.clear();
  printFindings(report.problems);
  std::cout << "Exported " << plural(report.markdownDocuments, "document", "documents") << " as Markdown and "
            << report.storedDocuments << " as stored content" << (report.workspace ? ", and the workspace" : "")
            << ", to " << args.out << ".\n";
  // With secrets included the count is printed even when it is 0; without them the line appears
  // only if something was left out.
  if (args.includeSecrets) {
    std::cout << plural(report.secretsWritten, "secret value was", "secret values were") << " written in plaintext.\n";
  } else if (report.secretsWithheld) {
    std::cout << plural(report.secretsWithheld, "secret value was", "secret values were")
              << " left out (written as \"" << kWithheldSecret << "\"; --include-secrets writes them).\n";
  }
  // Stricter than the check: any problem, even one that is just a warning, gives status 1, since
  // something may be absent from the output.
  return report.problems.empty() ? kDone : kProblems;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to run before any other libsodium call. It gives 1 when the library was already
  // initialised, so only a negative value is a failure.
  if (sodium_init() < 0) {
    std::cerr << "libsodium failed to initialise\n";
    return kCannotRun;
  }
  ToolArguments args;
  try {
    args = zarel::vaulttool::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const zarel::vaulttool::UsageError& error) {
    // After a mistake the usage goes to the error stream with status 2; when asked for, it goes to
    // the output stream with status 0.
    std::cerr << error.what() << "\n\n" << zarel::vaulttool::kUsage;
    return kCannotRun;
  }
  try {
    switch (args.command) {
      case Command::kHelp:
        std::cout << zarel::vaulttool::kUsage;
        return kDone;
      case Command::kInfo:
        return runInfo(args);
      case Command::kCheck:
        return runCheck(args);
      case Command::kExport:
        return runExport(args);
    }
  } catch (const std::exception& error) {
    // Errors the commands let through, such as a missing terminal or a folder that is no vault,
    // are printed here and fall to the status below.
    std::cerr << error.what() << "\n";
  }
  return kCannotRun;
}
