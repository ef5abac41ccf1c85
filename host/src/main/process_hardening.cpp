/*
 * Turns off core files and the dumpable flag on Linux and gathers the error text of whichever step
 * failed.
 */
#include "main/process_hardening.h"

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

#include "vault/os_error.h"
#endif

namespace zarel {

std::string keepMemoryOutOfDumps() {
#if defined(__linux__)
  std::string failures;
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) failures += "core file limit: " + osErrorText(errno);
  // Tried even when the limit failed; two failures are joined by "; ".
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    if (!failures.empty()) failures += "; ";
    failures += "non-dumpable: " + osErrorText(errno);
  }
  return failures;
#else
  return {};
#endif
}

}  // namespace zarel
