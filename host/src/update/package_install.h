#pragma once

#include <filesystem>

#include "update/minisign.h"

namespace zarel {

// Replaces the program `target` with the package at `package`, read once:
// the bytes are checked by `verifier` as they are copied beside the target,
// and only bytes that checked out are renamed over it. Until then the copy
// cannot be run (only its owner may read or write it); once in place it has
// the permissions the old program had. On any failure the old program stays
// as it was and the copy is gone. Errors: kSignatureMismatch, the OS's.
void installSignedPackage(const std::filesystem::path& package, const std::filesystem::path& target,
                          MinisignVerifier& verifier);

}  // namespace zarel
