/*
 * Wraps the JSON library so that wrong input ends in a FormatError or an empty result. parseJson
 * makes the value, and the field readers each look up one key in it after checking that the record
 * is an object.
 */
#include "vaultformat/json_text.h"

#include <cmath>

#include "vaultformat/sealing.h"

namespace zarel::vaultformat {

Json parseJson(std::string_view text, const std::string& what) {
  // The `false` turns exceptions off, so a failed parse comes back as a discarded value.
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) throw FormatError(what + " is not valid JSON");
  return value;
}

std::optional<std::string> stringField(const Json& record, const char* name) {
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find(name);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<double> numberField(const Json& record, const char* name) {
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find(name);
  if (found == record.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<int64_t> integerField(const Json& record, const char* name) {
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find(name);
  if (found == record.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<int64_t>();
  if (found->is_number_float()) {
    const double value = found->get<double>();
    // 3.0 counts as 3 while 3.5 does not. The bound lies just under 2^53, about 9.007e15, up to
    // which a double holds whole numbers exactly.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15) {
      return static_cast<int64_t>(value);
    }
  }
  return std::nullopt;
}

bool trueField(const Json& record, const char* name) {
  if (!record.is_object()) return false;
  const auto found = record.find(name);
  return found != record.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace zarel::vaultformat
