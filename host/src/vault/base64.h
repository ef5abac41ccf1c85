#pragma once

#include <string>
#include <string_view>

namespace zarel {

// Standard alphabet with "=" padding.
std::string encodeBase64(std::string_view bytes);

// Strict decoding: canonical padding and trailing bits, no whitespace, no
// other characters. Throws CommandError with the reason.
std::string decodeBase64Strict(std::string_view text);

}  // namespace zarel
