#include "main/bounded_json.h"

namespace zarel {

using nlohmann::json;

std::string tooDeepJsonText() {
  return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

BoundedJson parseBoundedJson(std::string_view text, int maxDepth) {
  BoundedJson out;
  // The parser walks the text without recursing; refusing a container here
  // keeps it, and everything inside it, out of the built value.
  const json::parser_callback_t keepShallow = [&out, maxDepth](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= maxDepth) {
      out.tooDeep = true;
      return false;
    }
    return true;
  };
  try {
    out.value = json::parse(text.begin(), text.end(), keepShallow);
  } catch (const json::parse_error& e) {
    out.value = json(json::value_t::discarded);
    out.error = e.what();
  }
  return out;
}

}  // namespace zarel
