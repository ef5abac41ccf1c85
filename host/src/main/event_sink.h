#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zarel {

// Delivers host events to every listener of the page, from any thread (the
// vault watcher sends from its own). Delivery failures are the sink's to
// swallow: events are notifications.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void send(const std::string& name, const nlohmann::json& payload) = 0;
};

}  // namespace zarel
