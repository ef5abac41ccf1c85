#pragma once

#include <string>

namespace zarel {

// Keeps what the process holds in memory (the page's keys, credentials on
// their way to a service) out of core files and away from the user's other
// processes: core files are limited to nothing and the process is marked
// non-dumpable, so no core is written and a process without the right to
// trace others cannot attach to it or read its memory. Called first thing at
// start. Linux only; elsewhere nothing happens. Empty on success, else what
// failed (the process goes on).
std::string keepMemoryOutOfDumps();

}  // namespace zarel
