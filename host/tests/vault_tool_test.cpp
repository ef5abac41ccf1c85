// zarel-vault as a user runs it: its arguments, how it reads a password, and
// the built program on the test vault (exit status, what it prints, what it
// leaves on disk).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"
#include "test_vector.h"
#include "vaultformat/manifest.h"
#include "vaultformat/sealing.h"
#include "vaultformat/vault_config.h"
#include "vaultformat/vault_reader.h"
#include "vaulttool/terminal_input.h"
#include "vaulttool/tool_arguments.h"

// Tests three layers of the command line tool, from the inside out. The argument tests call the
// parser in this process and compare its fields or the text of its usage error. The password tests
// feed the descriptor reader through a pipe. The remaining tests start the built program through
// one helper, which passes the secret on descriptor 3 and hands back exit status and output. Tests
// that need a changed vault work on a copy or build their own, and folder snapshots taken before
// and after a run show what it wrote.
extern char** environ;

namespace zarel::vaulttool {
namespace {

namespace fs = std::filesystem;
using testing::copyTestVector;
using testing::readFile;
using testing::snapshotTree;
using testing::TempDir;
using testing::testVector;

// Turns a refusal into text the table below can search. When nothing is thrown it returns a marker
// that contains none of the expected messages, so a command line wrongly accepted fails the same
// check and shows up in the failure output.
std::string usageErrorOf(const std::vector<std::string>& args) {
  try {
    parseArguments(args);
  } catch (const UsageError& error) {
    return error.what();
  }
  return "<no error>";
}

TEST(ToolArguments, ReadsTheCommandsAndTheirOptions) {
  const ToolArguments check = parseArguments({"check", "--recovery-fd", "4", "/v"});
  EXPECT_EQ(check.command, Command::kCheck);
  EXPECT_EQ(check.vault, "/v");
  EXPECT_TRUE(check.recovery);
  // The one option sets two fields: descriptor 4 as the source, and `recovery`, which says that
  // the secret read there is a recovery key and not a password.
  EXPECT_EQ(check.secretFd, 4);
  const ToolArguments exported = parseArguments({"export", "--include-secrets", "--yes", "/v", "/out"});
  EXPECT_EQ(exported.command, Command::kExport);
  EXPECT_EQ(exported.out, "/out");
  EXPECT_TRUE(exported.includeSecrets && exported.confirmed && !exported.recovery);
  // After `--` a word that starts with a dash is a path, so a vault folder named `-v` can still be
  // given.
  EXPECT_EQ(parseArguments({"info", "--", "-v"}).vault, "-v");
  EXPECT_EQ(parseArguments({}).command, Command::kHelp);
}

TEST(ToolArguments, RefusesWhatItCannotDo) {
  // Each message is only a fragment, matched anywhere in the error. The password is refused in
  // both spellings, `--password=hunter2` and `--password hunter2`, and the last two rows show that
  // options are checked per command: `--include-secrets` belongs to export, and info takes no
  // secret at all.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"open", "/v"}, "Unknown command"},
      {{"check"}, "needs the vault folder"},
      {{"export", "/v"}, "needs the vault folder and a new output folder"},
      {{"check", "--password=hunter2", "/v"}, "never taken from the command line"},
      {{"check", "--password", "hunter2", "/v"}, "never taken from the command line"},
      {{"check", "--password-fd", "x", "/v"}, "needs a file descriptor number"},
      {{"check", "--password-fd", "3", "--recovery-fd", "4", "/v"}, "Give one of"},
      {{"check", "--include-secrets", "/v"}, "Unknown option for check"},
      {{"info", "--recovery", "/v"}, "Unknown option for info"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
    EXPECT_NE(usageErrorOf(args).find(message), std::string::npos) << usageErrorOf(args);
  }
}

// Returns what the reader makes of the given bytes, or its error message in angle brackets, so
// that both outcomes can be compared as plain strings.
std::string secretFromPipe(const std::string& written) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  // Everything is written before anyone reads, so the text must fit into the pipe's buffer or this
  // call would block for good. The longest input here, 5000 bytes, is well below the usual 64 KiB
  // on Linux. Closing the write end afterwards gives the reader an end of file where there is no
  // line end.
  EXPECT_EQ(::write(fds[1], written.data(), written.size()), static_cast<ssize_t>(written.size()));
  ::close(fds[1]);
  std::string read;
  try {
    // The view points into the returned secret, which is gone at the end of this statement, so the
    // text is copied out within it.
    read = std::string(readSecretFromFd(fds[0]).view());
  } catch (const std::runtime_error& error) {
    read = std::string("<") + error.what() + ">";
  }
  ::close(fds[0]);
  return read;
}

TEST(PasswordFromDescriptor, TakesTheFirstLine) {
  EXPECT_EQ(secretFromPipe("pässwörd 密码\n"), "pässwörd 密码");
  // The carriage return goes with the line end, and what follows the first line is ignored.
  // Spaces, by contrast, are part of the password and stay.
  EXPECT_EQ(secretFromPipe("windows\r\nsecond line"), "windows");
  EXPECT_EQ(secretFromPipe("no line end"), "no line end");
  EXPECT_EQ(secretFromPipe(" spaces kept "), " spaces kept ");
  EXPECT_EQ(secretFromPipe("\n"), "<No password was given>");
  // 5000 bytes exceed the limit of 4096, and the input is refused as a whole instead of being cut
  // to a password that would then look wrong.
  EXPECT_EQ(secretFromPipe(std::string(5000, 'x')), "<The password is longer than 4096 bytes>");
}

// --- the program --------------------------------------------------------------------------------

struct ToolRun {
  // Stays -1 when the program could not be started or was ended by a signal, a value no normal
  // exit can have.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs zarel-vault in a session of its own (so without a terminal to ask on),
// with `secret` readable on descriptor 3.
ToolRun runTool(const std::vector<std::string>& args, const std::string& secret = "") {
  // Holds the secret and both output files. It has to live until the child has ended and its
  // output has been read back.
  TempDir io;
  const fs::path secretFile = io.path() / "secret";
  testing::writeFile(secretFile, secret);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order, before the program starts. Input comes from
  // /dev/null, so nothing can be read from the terminal the tests were started in.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (io.path() / "out").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (io.path() / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  // Opening onto 3 replaces whatever the child may have inherited under that number. Without a
  // secret the file is empty, but the descriptor is still valid.
  posix_spawn_file_actions_addopen(&actions, 3, secretFile.c_str(), O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> argv{ZAREL_VAULT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // `posix_spawn` wants a null-terminated array of writable pointers. They point into the strings
  // of `argv`, which must not grow or change from here until the call.
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  ToolRun run;
  if (posix_spawn(&pid, ZAREL_VAULT_PATH, &actions, &attributes, pointers.data(), environ) == 0) {
    // The wait also makes the output complete: the files are read only after the child has ended.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  run.out = readFile(io.path() / "out");
  run.err = readFile(io.path() / "err");
  return run;
}

// The test vault's password as a line, as a user would pipe it in. It is built once, and the
// reference stays valid for the whole run.
const std::string& passwordLine() {
  static const std::string line = testVector().password + "\n";
  return line;
}

TEST(ZarelVault, InfoNeedsNoPassword) {
  // No secret is passed, so descriptor 3 is an empty file. Status 0 shows that the counts and the
  // vault id come from what can be read without a key.
  const ToolRun run = runTool({"info", testVector().vault.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(testVector().expected["vaultId"].get<std::string>()), std::string::npos);
  EXPECT_NE(run.out.find("13 files in docs, 1 in the trash"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("manifest.journal"), std::string::npos);
}

TEST(ZarelVault, CheckExitsByWhatItFoundAndWritesNothing) {
  const ToolRun clean = runTool({"check", "--password-fd", "3", testVector().vault.string()}, passwordLine());
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  EXPECT_NE(clean.out.find("0 errors, 0 warnings."), std::string::npos) << clean.out;

  const ToolRun recovery = runTool({"check", "--recovery-fd", "3", testVector().vault.string()}, testVector().recoveryKey);
  EXPECT_EQ(recovery.status, 0) << recovery.out << recovery.err;

  // A vault that cannot be unlocked exits with 2, which keeps it apart from the 1 of a check that
  // ran and found errors.
  const ToolRun wrong = runTool({"check", "--password-fd", "3", testVector().vault.string()}, "not it\n");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("Wrong password"), std::string::npos) << wrong.err;

  TempDir temp;
  const fs::path vault = temp.path() / "vault";
  copyTestVector(vault);
  // The path is relative to the vault folder. It serves both to cut the file down to 10 bytes and
  // to recognise it in the report.
  const std::string damaged = vaultformat::documentFilePath(testing::testVectorDocument("Release checklist"));
  fs::resize_file(vault / damaged, 10);
  // Taken after the damage is done, so any difference at the end comes from the check itself. It
  // covers the parent folder too, where a stray file beside the vault would show.
  const auto before = snapshotTree(temp.path());
  const ToolRun found = runTool({"check", "--password-fd", "3", vault.string()}, passwordLine());
  EXPECT_EQ(found.status, 1);
  EXPECT_NE(found.out.find("error: " + damaged + ": cannot be opened with its document key: Invalid ciphertext blob"),
            std::string::npos)
      << found.out;
  EXPECT_EQ(snapshotTree(temp.path()), before);
}

TEST(ZarelVault, TellsAWrongPasswordOfALegacyVaultByItsManifest) {
  TempDir temp;
  const fs::path vault = temp.path() / "vault";
  fs::create_directory(vault);
  // A legacy vault: no key wraps; its manifest is sealed under the password key itself.
  testing::writeFile(vault / "vault.json", R"({"version": 1, "vaultId": "legacy", "kdf": {"alg": "argon2id",
    "salt": "000102030405060708090a0b0c0d0e0f", "params": {"memory": 8, "iterations": 1, "parallelism": 1}}})");
  // The key is derived from the config just written, so the salt and parameters are the ones the
  // program will use. With no wrapped key to fail on, only the manifest can tell a wrong password.
  const auto config = vaultformat::readVaultConfig(vaultformat::VaultFolder(vault));
  const vaultformat::SecretBytes key = vaultformat::unlockWithPassword(config, "right");
  const std::string manifest = vaultformat::emptyManifest().dump();
  testing::writeFile(vault / "manifest.enc", std::string(vaultformat::sealBytes(manifest, key).view()));
  EXPECT_EQ(runTool({"check", "--password-fd", "3", vault.string()}, "right\n").status, 0);
  const ToolRun wrong = runTool({"check", "--password-fd", "3", vault.string()}, "wrong\n");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("Wrong password"), std::string::npos) << wrong.err;
}

TEST(ZarelVault, ExportAsksFirstAndNeverWritesIntoAFolderThatExists) {
  TempDir temp;
  const fs::path out = temp.path() / "export";
  // Runs without `--yes`. It must leave no output folder behind, as the next run exports to the
  // same path and would be refused if it existed.
  const ToolRun unconfirmed = runTool({"export", "--password-fd", "3", testVector().vault.string(), out.string()}, passwordLine());
  EXPECT_EQ(unconfirmed.status, 2);
  EXPECT_NE(unconfirmed.err.find("There is no terminal to ask on: confirm with --yes"), std::string::npos) << unconfirmed.err;
  EXPECT_FALSE(fs::exists(out));

  const ToolRun exported = runTool({"export", "--yes", "--password-fd", "3", testVector().vault.string(), out.string()}, passwordLine());
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("Exported 11 documents as Markdown and 3 as stored content, and the workspace"),
            std::string::npos)
      << exported.out;
  // Five values in the documents and three in the workspace, counted alike whether they go out or not.
  EXPECT_NE(exported.out.find("8 secret values were left out"), std::string::npos) << exported.out;
  EXPECT_TRUE(fs::exists(out / "index.json"));
  // Goes to another folder because the first export now occupies `out`. The count stays at 8, five
  // from documents plus three from the workspace, and only the wording changes.
  const ToolRun withSecrets =
      runTool({"export", "--yes", "--include-secrets", "--password-fd", "3", testVector().vault.string(), (temp.path() / "plain").string()},
              passwordLine());
  EXPECT_NE(withSecrets.out.find("8 secret values were written in plaintext"), std::string::npos) << withSecrets.out;

  // The message alone would not prove that nothing was touched, so the first export is compared
  // before and after the refused one.
  const auto before = snapshotTree(out);
  const ToolRun again = runTool({"export", "--yes", "--password-fd", "3", testVector().vault.string(), out.string()}, passwordLine());
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  EXPECT_EQ(snapshotTree(out), before);
}

}  // namespace
}  // namespace zarel::vaulttool
