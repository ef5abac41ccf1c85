#pragma once

#include <filesystem>
#include <string>

#include "vault/unique_fd.h"

namespace zarel {

// Opens `name` (relative to the folder `dirFd`, or AT_FDCWD) for reading,
// regular files only: a folder fails with the system's "Is a directory"
// text, anything else that is not a regular file (a FIFO, a device, a
// socket) with "Not a regular file"; opening never waits on such a file.
// `extraFlags` may add O_NOFOLLOW. Errors: OS error text.
UniqueFd openRegularFileAt(int dirFd, const char* name, int extraFlags = 0);

// Every byte from the current position of an open file. Errors: OS error text.
std::string readAllBytes(int fd);

// Whether anything has this name, a link that leads nowhere included (reading
// it then fails: it is never taken for absent). Errors other than absence:
// OS error text.
bool entryExists(const std::filesystem::path& path);

// All bytes of a regular file. Errors: as above.
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace zarel
