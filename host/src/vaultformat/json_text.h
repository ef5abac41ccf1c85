#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zarel::vaultformat {

using Json = nlohmann::json;

// Parses JSON text; anything else throws FormatError "<what> is not valid
// JSON", never the parser's own message (it quotes the text, which may be a
// plaintext).
Json parseJson(std::string_view text, const std::string& what);

// Typed reads of a record's fields: nullopt when the field is missing or of
// another type.
std::optional<std::string> stringField(const Json& record, const char* name);
std::optional<double> numberField(const Json& record, const char* name);
// A whole number (written as a JSON number without fraction).
std::optional<int64_t> integerField(const Json& record, const char* name);
bool trueField(const Json& record, const char* name);

}  // namespace zarel::vaultformat
