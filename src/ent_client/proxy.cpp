/*
 * Turns the proxy variables of the environment into ProxySettings. It then turns those settings
 * into a GLib simple resolver. A default proxy comes from ALL_PROXY, and per-scheme proxies for
 * http and https come from HTTP_PROXY and HTTPS_PROXY. NO_PROXY gives the list of hosts that are
 * ignored. A lone "*" in NO_PROXY produces a resolver with no proxy at all.
 */
#include "ent_client/proxy.hpp"

namespace korvane::ent_client {

using framework::adopt;
using framework::gobj_ptr;

namespace {

// Upper case first, as most tools read them.
std::optional<std::string> either_case(const EnvLookup& env, std::string_view upper, std::string_view lower) {
  // Because env_value treats empty as unset, HTTP_PROXY="" still lets http_proxy apply.
  if (auto v = env_value(env, upper)) return v;
  return env_value(env, lower);
}

// Only spaces and tabs are stripped. A text made of nothing else gives an empty entry.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

ProxySettings proxy_settings_from(const EnvLookup& env) {
  ProxySettings settings;
  settings.http = either_case(env, "HTTP_PROXY", "http_proxy");
  settings.https = either_case(env, "HTTPS_PROXY", "https_proxy");
  settings.all = either_case(env, "ALL_PROXY", "all_proxy");
  // The list is split on commas, trimmed, and its empty entries are skipped. For example, " a.org,
  // ,* " yields "a.org" and "*", and it sets bypass_all. The "*" is still kept in the no_proxy
  // list.
  if (auto no_proxy = either_case(env, "NO_PROXY", "no_proxy")) {
    std::string_view rest = *no_proxy;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string entry = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (entry.empty()) continue;
      if (entry == "*") settings.bypass_all = true;
      settings.no_proxy.push_back(std::move(entry));
    }
  }
  return settings;
}

std::string proxy_uri(std::string_view value) {
  if (value.find("://") != std::string_view::npos) return std::string(value);
  return "http://" + std::string(value);
}

gobj_ptr<GProxyResolver> make_proxy_resolver(const ProxySettings& settings) {
  // With no default proxy and no per-scheme proxies, every address is reached directly. Ignore
  // entries are not needed in that case.
  if (settings.bypass_all) return adopt(g_simple_proxy_resolver_new(nullptr, nullptr));

  std::vector<char*> ignore;
  // The API takes a NULL-terminated gchar** array. The pointers point into settings.no_proxy,
  // which outlives this call.
  for (const auto& host : settings.no_proxy) ignore.push_back(const_cast<char*>(host.c_str()));
  ignore.push_back(nullptr);

  // The default address is kept in a named string, so the pointer handed to
  // g_simple_proxy_resolver_new stays valid during the call.
  const std::string all = settings.all ? proxy_uri(*settings.all) : std::string();
  auto resolver = adopt(g_simple_proxy_resolver_new(settings.all ? all.c_str() : nullptr, ignore.data()));
  auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver.get());
  // Per-scheme proxies take precedence over the ALL_PROXY default for their own scheme.
  if (settings.http) g_simple_proxy_resolver_set_uri_proxy(simple, "http", proxy_uri(*settings.http).c_str());
  if (settings.https) g_simple_proxy_resolver_set_uri_proxy(simple, "https", proxy_uri(*settings.https).c_str());
  return resolver;
}

}  // namespace korvane::ent_client
