#pragma once

#include <string>
#include <system_error>

namespace zarel {

// The operating system's message for a failed file operation, with its code.
std::string osErrorText(const std::error_code& ec);
std::string osErrorText(int errnoValue);

}  // namespace zarel
