#include "context.hpp"

#include "generated/app_icon.hpp"
#include "generated/version.hpp"

namespace korvane::app {

namespace {

// The update feed and the key that verifies every package are build settings (the cache
// variables KORVANE_UPDATE_ENDPOINT and KORVANE_UPDATE_PUBKEY); nothing at run time changes them.
constexpr const char* kUpdateEndpoint = KORVANE_UPDATE_ENDPOINT;
// Base64 of the minisign public key file.
constexpr const char* kUpdatePublicKey = KORVANE_UPDATE_PUBKEY;

}  // namespace

framework::Icon default_icon() { return {generated::kAppIconRgba, 32, 32}; }

framework::AppContext build_context(const framework::EmbeddedAssets* assets) {
  framework::AppContext context;
  context.product_name = kProductName;
  context.version = generated::kVersion;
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
