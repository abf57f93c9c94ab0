#include "context.hpp"

#include "generated/app_icon.hpp"

namespace korvane::app {

framework::Icon default_icon() { return {generated::kAppIconRgba, 32, 32}; }

framework::AppContext build_context(const framework::EmbeddedAssets* assets) {
  framework::AppContext context;
  context.product_name = kProductName;
  context.version = kVersion;
  context.identifier = kIdentifier;
  context.windows.push_back({.label = "main",
                             .page = "index.html",
                             .title = kMainTitle,
                             .width = 420,
                             .height = 640,
                             .min_width = 360,
                             .min_height = 480});
  context.updater = {{kUpdateEndpoint}, kUpdatePublicKey};
  context.grant = grant();
  context.default_icon = default_icon();
  context.assets = assets;
  return context;
}

}  // namespace korvane::app
