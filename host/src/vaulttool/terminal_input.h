#pragma once

#include <string>

#include "vaultformat/secret_bytes.h"

namespace zarel::vaulttool {

// A password or recovery key read from an open descriptor, up to the first
// newline (a "\r\n" counts as one) or the end. Throws std::runtime_error when
// nothing can be read or nothing was given.
vaultformat::SecretBytes readSecretFromFd(int fd);

// Asks on the terminal (/dev/tty) with echo off. Throws std::runtime_error
// when there is no terminal.
vaultformat::SecretBytes promptSecret(const std::string& prompt);

// Asks on the terminal for the word "yes"; false for anything else. Throws
// std::runtime_error when there is no terminal.
bool confirmOnTerminal(const std::string& question);

}  // namespace zarel::vaulttool
