#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zarel {

// How deeply objects and arrays may nest in a command's arguments. Copying,
// comparing and writing JSON recurse once per level, so input nested deeper
// (a page's arguments, a hand-edited settings file) could exhaust the stack.
inline constexpr int kMaxJsonDepth = 512;

// The text of the failure for arguments nested deeper than kMaxJsonDepth.
std::string tooDeepJsonText();

struct BoundedJson {
  // Discarded (is_discarded()) when the text is not valid JSON.
  nlohmann::json value;
  // The parser's message when the text is not valid JSON.
  std::string error;
  // True when containers nested deeper than allowed were met; they are left
  // out of `value` while parsing, so nothing deep is ever built.
  bool tooDeep = false;
};

// `maxDepth` counts the containers around the deepest value allowed; text
// that wraps a command's arguments in its own containers adds their number.
BoundedJson parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace zarel
