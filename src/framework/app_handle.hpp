// The application handle as command bodies and background tasks receive it;
// only code that touches windows needs the full definition (framework/app.hpp).
#pragma once

#include <memory>

namespace korvane::framework {
class App;
using AppHandle = std::shared_ptr<App>;
}  // namespace korvane::framework
