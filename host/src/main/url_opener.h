#pragma once

#include <string>
#include <string_view>

namespace zarel {

// True for http, https and mailto addresses (scheme in any letter case) with
// no control characters. Addresses come from document content, which may be
// a synced copy written elsewhere, so nothing else (file:, custom schemes
// that start local programs) is handed to the system.
bool isOpenableAddress(std::string_view url);

// The one gate for every address on its way to the system, from open_url and
// from the page's links and new windows alike. Throws CommandError "Only
// http, https and mailto addresses can be opened" for any other.
void checkOpenableAddress(std::string_view url);

// Hands an address to the system's default handler. Throws CommandError
// with the reason when it cannot.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(const std::string& url) = 0;
};

// Where there is no desktop session to open anything (the headless bridge).
class NoUrlOpener : public UrlOpener {
 public:
  void open(const std::string& url) override;
};

}  // namespace zarel
