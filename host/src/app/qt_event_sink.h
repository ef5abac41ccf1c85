#pragma once

#include <QPointer>

#include "app/host_channel.h"
#include "main/event_sink.h"

namespace zarel {

// Host events to the page, always sent from the GUI thread.
class QtEventSink : public EventSink {
 public:
  void attach(HostChannel* channel) { channel_ = channel; }
  void send(const std::string& name, const nlohmann::json& payload) override;

 private:
  QPointer<HostChannel> channel_;
};

}  // namespace zarel
