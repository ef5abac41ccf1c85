/*
 * Formats operating system errors as text, such as "No such file or directory (os error 2)".
 */
#include "vault/os_error.h"

namespace zarel {

std::string osErrorText(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string osErrorText(int errnoValue) {
  return osErrorText(std::error_code(errnoValue, std::system_category()));
}

}  // namespace zarel
