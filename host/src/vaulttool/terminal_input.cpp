#include "vaulttool/terminal_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "vault/unique_fd.h"

namespace zarel::vaulttool {

using vaultformat::SecretBytes;

namespace {

// Longer than any password anyone types; a descriptor that streams more is not a password.
constexpr size_t kMaxSecretBytes = 4096;

// The terminal's settings while echo is off, put back by the signal handler
// too, so that an interrupted prompt does not leave the terminal silent.
int gTerminal = -1;
struct termios gSaved;

void restoreTerminal() {
  if (gTerminal >= 0) ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
}

extern "C" void restoreAndRaise(int signal) {
  restoreTerminal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Reads one line into `line`, up to its capacity; gives its length without the line end.
size_t readLine(int fd, SecretBytes& line) {
  size_t used = 0;
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("The password cannot be read");
    if (n == 0 || byte == '\n') break;
    if (used == line.size()) throw std::runtime_error("The password is longer than 4096 bytes");
    line.data()[used++] = byte;
  }
  if (used > 0 && line.data()[used - 1] == '\r') --used;
  return used;
}

// `instead` says how to answer without a terminal.
UniqueFd openTerminal(const char* instead) {
  UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!tty.valid()) throw std::runtime_error(std::string("There is no terminal to ask on: ") + instead);
  return tty;
}

void say(int fd, const std::string& text) {
  for (size_t written = 0; written < text.size();) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

}  // namespace

SecretBytes readSecretFromFd(int fd) {
  SecretBytes line(kMaxSecretBytes);
  line.shrink(readLine(fd, line));
  if (line.empty()) throw std::runtime_error("No password was given");
  return line;
}

SecretBytes promptSecret(const std::string& prompt) {
  UniqueFd tty = openTerminal("give the password with --password-fd N (or --recovery-fd N)");
  say(tty.get(), prompt);
  struct termios settings {};
  const bool canHide = ::tcgetattr(tty.get(), &settings) == 0;
  if (canHide) {
    gSaved = settings;
    gTerminal = tty.get();
    struct sigaction action {};
    action.sa_handler = restoreAndRaise;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
    settings.c_lflag &= static_cast<tcflag_t>(~ECHO);
    settings.c_lflag |= ECHONL;
    ::tcsetattr(tty.get(), TCSAFLUSH, &settings);
  }
  SecretBytes line(kMaxSecretBytes);
  try {
    line.shrink(readLine(tty.get(), line));
  } catch (...) {
    restoreTerminal();
    gTerminal = -1;
    throw;
  }
  restoreTerminal();
  gTerminal = -1;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
  if (line.empty()) throw std::runtime_error("No password was given");
  return line;
}

bool confirmOnTerminal(const std::string& question) {
  UniqueFd tty = openTerminal("confirm with --yes");
  say(tty.get(), question);
  SecretBytes line(64);
  try {
    line.shrink(readLine(tty.get(), line));
  } catch (const std::runtime_error&) {
    return false;
  }
  return line.view() == "yes";
}

}  // namespace zarel::vaulttool
