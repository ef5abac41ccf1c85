#include "main/devtools_address.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(DevToolsAddress, OnlyLoopbackIsAllowed) {
  // 127.0.0.1.evil begins like a loopback address but is a host name, so comparing prefixes is not
  // enough. 0 and 70000 fall outside the ports 1 to 65535.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"9222", "127.0.0.1:9222"},
      {"127.0.0.1:9333", "127.0.0.1:9333"},
      {"127.1.2.3:9333", "127.1.2.3:9333"},
      {"localhost:9222", "localhost:9222"},
      {"0.0.0.0:9222", std::nullopt},
      {"192.168.1.4:9222", std::nullopt},
      {"example.com:9222", std::nullopt},
      {"127.0.0.1.evil:9222", std::nullopt},
      {"", std::nullopt},
      {"70000", std::nullopt},
      {"0", std::nullopt},
      {"92x2", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(loopbackDevToolsAddress(value), expected) << value;
  }
}

}  // namespace
}  // namespace zarel
