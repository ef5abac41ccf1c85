#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarel {

// The DevTools address the web engine may listen on, from the value of
// QTWEBENGINE_REMOTE_DEBUGGING ("port" or "host:port"). Only loopback is
// allowed: a bare port is bound to 127.0.0.1, any other host is refused.
std::optional<std::string> loopbackDevToolsAddress(std::string_view value);

}  // namespace zarel
