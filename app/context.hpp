// Korvane Desktop's application context, as constant data: identity, the
// window "main", the update feed, the grant of native operations and the icon.
#pragma once

#include "framework/app_context.hpp"

namespace korvane::app {

inline constexpr const char* kProductName = "korvane-desktop";
inline constexpr const char* kIdentifier = "fr.korvane.desktop";
inline constexpr const char* kMainTitle = "Korvane Desktop";

// The grant: 135 framework operations for local pages of the window "main".
framework::Grant grant();

// The 32 x 32 RGBA default window icon, in constant data.
framework::Icon default_icon();

// Builds the whole context around the embedded front-end files.
framework::AppContext build_context(const framework::EmbeddedAssets* assets);

}  // namespace korvane::app
