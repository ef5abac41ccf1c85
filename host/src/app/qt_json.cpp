/*
 * Translates JSON between Qt's values and the command library's. Page arguments go through
 * convert(), which limits nesting and reports an excess by exception; toLibraryJson() turns that
 * into a flag. Results and events go the other way through fromLibrary(), and channelValue() then
 * wraps them for the web channel.
 */
#include "app/qt_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <limits>

#include "main/bounded_json.h"

namespace zarel {

namespace {

// Thrown from any level of convert() to abandon the whole conversion at once; it does not leave
// toLibraryJson().
struct TooDeep {};

// depth counts the containers around value, so the outermost call passes 0.
nlohmann::json convert(const QJsonValue& value, int depth) {
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      return nullptr;
    case QJsonValue::Bool:
      return value.toBool();
    case QJsonValue::Double: {
      // Whole numbers arrive as 64-bit integers; keep them integers, as the
      // library's own parser does (non-negative ones unsigned).
      const QVariant number = value.toVariant();
      if (number.userType() == QMetaType::LongLong) {
        const qint64 whole = number.toLongLong();
        // 5 becomes unsigned 5, -5 signed -5, and 1.5 skips this branch and stays a double.
        if (whole >= 0) return static_cast<std::uint64_t>(whole);
        return static_cast<std::int64_t>(whole);
      }
      return value.toDouble();
    }
    case QJsonValue::String: {
      // The length is passed along, so a string holding a zero character is not cut short.
      const QByteArray utf8 = value.toString().toUtf8();
      return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    case QJsonValue::Array: {
      // If the limit were 3, [[[1]]] would pass with its arrays at depths 0, 1 and 2, while a
      // fourth array inside would arrive at depth 3 and throw. Scalars are not checked.
      if (depth >= kMaxJsonDepth) throw TooDeep{};
      nlohmann::json out = nlohmann::json::array();
      const QJsonArray items = value.toArray();
      out.get_ref<nlohmann::json::array_t&>().reserve(static_cast<size_t>(items.size()));
      for (const QJsonValue& item : items) out.push_back(convert(item, depth + 1));
      return out;
    }
    case QJsonValue::Object: {
      if (depth >= kMaxJsonDepth) throw TooDeep{};
      nlohmann::json out = nlohmann::json::object();
      const QJsonObject members = value.toObject();
      for (auto it = members.begin(); it != members.end(); ++it) {
        out[it.key().toStdString()] = convert(it.value(), depth + 1);
      }
      return out;
    }
  }
  return nullptr;
}

// A template, so that plain and ordered library JSON share one conversion.
template <typename Json>
QJsonValue fromLibrary(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return QJsonValue(QJsonValue::Null);
    case Json::value_t::boolean:
      return value.template get<bool>();
    case Json::value_t::number_integer:
      return static_cast<qint64>(value.template get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto whole = value.template get<std::uint64_t>();
      // Qt's integers are signed: 9223372036854775807 still fits, while 9223372036854775808 goes
      // out as a double, which is exact only for some numbers of that size.
      if (whole <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
        return static_cast<qint64>(whole);
      }
      return static_cast<double>(whole);
    }
    case Json::value_t::number_float:
      return value.template get<double>();
    case Json::value_t::string: {
      const auto& text = value.template get_ref<const std::string&>();
      return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    // JSON has no binary type, so such a value is sent as null.
    case Json::value_t::binary:
      return QJsonValue(QJsonValue::Null);
    case Json::value_t::array: {
      QJsonArray out;
      for (const auto& item : value) out.append(fromLibrary(item));
      return out;
    }
    case Json::value_t::object: {
      QJsonObject out;
      // QJsonObject sorts its keys, so the order of an ordered_json does not survive.
      for (auto it = value.begin(); it != value.end(); ++it) {
        out.insert(QString::fromStdString(it.key()), fromLibrary(it.value()));
      }
      return out;
    }
  }
  return QJsonValue(QJsonValue::Null);
}

}  // namespace

LibraryJson toLibraryJson(const QJsonValue& value) {
  try {
    return {convert(value, 0), false};
  } catch (const TooDeep&) {
    // Whatever was built before the throw is discarded and null stands in its place.
    return {nullptr, true};
  }
}

namespace {

template <typename Json>
QVariant channelValue(const Json& value) {
  const QJsonValue converted = fromLibrary(value);
  // toVariant() would unpack containers into variant lists and maps, so they are wrapped whole
  // before it is reached.
  if (converted.isArray()) return QVariant::fromValue(converted.toArray());
  if (converted.isObject()) return QVariant::fromValue(converted.toObject());
  return converted.toVariant();
}

}  // namespace

QVariant toChannelValue(const nlohmann::json& value) { return channelValue(value); }
QVariant toChannelValue(const nlohmann::ordered_json& value) { return channelValue(value); }

}  // namespace zarel
