#pragma once

#include <string>
#include <string_view>

namespace zarel {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The text with each invalid sequence (its longest well-formed start, or a
// single byte) replaced by U+FFFD; valid text comes back unchanged.
std::string toUtf8Lossy(std::string_view bytes);

}  // namespace zarel
