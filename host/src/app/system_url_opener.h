#pragma once

#include "main/url_opener.h"

namespace zarel {

// The desktop's default handler, the same one the page's links go to.
class SystemUrlOpener : public UrlOpener {
 public:
  void open(const std::string& url) override;
};

}  // namespace zarel
