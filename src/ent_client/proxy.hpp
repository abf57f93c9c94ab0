// The platform client's proxy, taken from the environment only (HTTP_PROXY, HTTPS_PROXY,
// ALL_PROXY, NO_PROXY, also in lower case): nothing from the desktop's own proxy settings is
// ever consulted, so that a client behaves the same on every machine.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ent_client/environment.hpp"
#include "framework/gobj.hpp"

namespace korvane::ent_client {

// The proxy settings of the environment. An upper-case variable wins over its lower-case
// twin; empty values count as unset.
struct ProxySettings {
  std::optional<std::string> http{};   // for "http" addresses
  std::optional<std::string> https{};  // for "https" addresses
  std::optional<std::string> all{};    // for both, when the scheme has none of its own
  std::vector<std::string> no_proxy{};
  bool bypass_all = false;  // NO_PROXY is "*"

  bool operator==(const ProxySettings&) const = default;
};

ProxySettings proxy_settings_from(const EnvLookup& env);

// A proxy address as the resolver wants it: a value written without a scheme ("host:3128")
// is an HTTP proxy.
std::string proxy_uri(std::string_view value);

// A resolver that answers exactly what `settings` say ("direct://" when nothing applies).
framework::gobj_ptr<GProxyResolver> make_proxy_resolver(const ProxySettings& settings);

}  // namespace korvane::ent_client
