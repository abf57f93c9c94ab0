// The application context: everything the framework needs to know about the
// application, fixed when the program is built (identity, windows, update feed,
// grant, icon, embedded files). Built once, then read-only from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/access.hpp"
#include "framework/assets.hpp"

namespace korvane::framework {

struct WindowConfig {
  std::string label;
  std::string page;  // path of an embedded page, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;  // minisign public key file, Base64
};

// An 8-bit RGBA image referenced in place from constant data.
struct Icon {
  std::span<const std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  UpdaterConfig updater;
  Grant grant;
  Icon default_icon;
  const EmbeddedAssets* assets = nullptr;
};

}  // namespace korvane::framework
