#pragma once

#include <stdexcept>
#include <string>

namespace zarel {

// A failure whose text crosses the bridge unchanged.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace zarel
