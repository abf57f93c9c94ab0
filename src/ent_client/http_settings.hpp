// How the platform client's HTTP session is set up: the proxy taken from the environment
// (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY, also in lower case) and the TLS trust store
// (the system's, or the certificates named by SSL_CERT_FILE and SSL_CERT_DIR). Both are read
// from the environment each time a session is made; nothing from the desktop's own proxy
// settings is ever consulted, so that a client behaves the same on every machine.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "framework/gobj.hpp"

namespace korvane::ent_client {

// Looks an environment variable up; the real one reads the process environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> process_env(std::string_view name);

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

// The file the TLS backend's system trust is read from on this platform (Debian's bundle, which
// update-ca-certificates builds from the certificates of its folder).
inline constexpr std::string_view kSystemTrustFile = "/etc/ssl/certs/ca-certificates.crt";

// Whether the system's default store already trusts everything SSL_CERT_FILE and SSL_CERT_DIR
// name: the file is unset or `system_file` itself, and every certificate in the folders is in
// `system_file`. Compares the files' PEM texts, decodes nothing.
bool system_trust_serves(const std::optional<std::string>& file, const std::optional<std::string>& dirs,
                         std::string_view system_file);

// The trust store for server certificates: null for the system's default store (no variable
// set, or nothing beyond what it trusts), or a database of the certificates in SSL_CERT_FILE
// and in the files of SSL_CERT_DIR (a list of folders separated by ":"). Built once per
// distinct pair of values and then shared; gathering several sources leaves no file behind.
Result<framework::gobj_ptr<GTlsDatabase>> tls_database_from(const EnvLookup& env,
                                                            std::string_view system_file = kSystemTrustFile);

// Builds the process's trust store on a worker now, so that the first client finds it ready.
void prepare_tls_database();

// The whole HTTP session of one client, its cookie jar attached. Must run on the thread
// whose context will drive the session (the runtime).
Result<framework::gobj_ptr<SoupSession>> make_http_session(SoupCookieJar* jar, const EnvLookup& env = process_env);

// A request that receives nothing for this long fails as a network error (libsoup's I/O
// time-out, which also bounds the connection's set-up). Sessions made after `set_io_timeout`
// use the new value (tests lower it to see a silent platform fail without waiting a minute).
inline constexpr std::chrono::seconds kIoTimeout{60};
// And whatever arrives, a request that has not received the last byte of its answer this long
// after it was sent fails as a network error too (transport.hpp): a platform that trickles an
// answer cannot hold a dashboard build, and with it the poller, for ever. Counted on the
// runtime's clock.
inline constexpr std::chrono::seconds kRequestDeadline{120};
std::chrono::seconds io_timeout();
void set_io_timeout(std::chrono::seconds timeout);

// The fixed user agent of every request.
inline constexpr std::string_view kUserAgent = "korvane-desktop";

}  // namespace korvane::ent_client
