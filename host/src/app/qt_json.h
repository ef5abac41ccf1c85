#pragma once

#include <QJsonValue>
#include <QVariant>

#include <nlohmann/json.hpp>

namespace zarel {

// JSON as the web channel carries it (Qt's values) and as the command library
// reads it. The page's arguments and the host's results cross the channel as
// JSON values, encoded once by the channel itself.

struct LibraryJson {
  nlohmann::json value;
  // Containers nested deeper than kMaxJsonDepth were met; nothing was built.
  bool tooDeep = false;
};

LibraryJson toLibraryJson(const QJsonValue& value);

// As the web channel sends it: the channel passes objects and arrays on as
// JSON, but would turn a bare QJsonValue holding a string, number, boolean or
// null into an empty list, so those travel as plain variants.
QVariant toChannelValue(const nlohmann::json& value);
QVariant toChannelValue(const nlohmann::ordered_json& value);

}  // namespace zarel
