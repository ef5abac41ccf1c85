#pragma once

#include <string>

class QWidget;

namespace zarel {

// Rounded corners and the system backdrop on Windows. Returns an error text,
// empty on success; other platforms have no such styles and report so.
std::string applyMainWindowStyle(QWidget& window);

}  // namespace zarel
