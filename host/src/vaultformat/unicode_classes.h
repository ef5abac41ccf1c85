#pragma once

#include <cstdint>

namespace zarel::vaultformat {

// Character classes as the app's JavaScript sees them, for writing the same
// Markdown. JavaScript looks at UTF-16 code units: a character outside the
// Basic Multilingual Plane is two surrogate units, neither a letter.
bool isLetterOrNumberUnit(uint32_t unit);
// JavaScript's \s and String.prototype.trim.
bool isJsWhitespace(uint32_t codePoint);

}  // namespace zarel::vaultformat
