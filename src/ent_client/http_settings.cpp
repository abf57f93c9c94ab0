/*
 * Builds a fresh libsoup session from the environment on each call. The trust store is read first,
 * and its error ends the call. Then come the proxy resolver, the I/O time-out in force and the
 * fixed user agent, and the caller's cookie jar is attached last. The time-out is kept in a
 * process-wide atomic, so each new session reads whatever set_io_timeout last stored.
 */
#include "ent_client/http_settings.hpp"

#include <atomic>

#include "ent_client/cookie_jar.hpp"
#include "ent_client/proxy.hpp"
#include "ent_client/trust_store.hpp"

namespace korvane::ent_client {

using framework::adopt;
using framework::gobj_ptr;

namespace {
// Only the tick count is kept, because std::atomic needs a plain integer. Being atomic, a test's
// set_io_timeout and a session built on another thread do not race.
std::atomic<std::chrono::seconds::rep> io_timeout_secs{kIoTimeout.count()};
}  // namespace

std::chrono::seconds io_timeout() { return std::chrono::seconds(io_timeout_secs.load()); }
void set_io_timeout(std::chrono::seconds timeout) { io_timeout_secs.store(timeout.count()); }

Result<gobj_ptr<SoupSession>> make_http_session(SoupCookieJar* jar, const EnvLookup& env) {
  auto tls = tls_database_from(env);
  if (!tls) return std::unexpected(tls.error());
  auto resolver = make_proxy_resolver(proxy_settings_from(env));

  // Silence is bounded, an answer's whole length is not (see kIoTimeout).
  const auto timeout = static_cast<guint>(io_timeout().count());
  // The options are name/value pairs ended by nullptr. The time-out is cast to guint to match that
  // property's unsigned type.
  auto session = adopt(soup_session_new_with_options("user-agent", std::string(kUserAgent).c_str(),  //
                                                     "timeout", timeout,                             //
                                                     "proxy-resolver", resolver.get(),               //
                                                     nullptr));
  // Only a database actually given by the trust store replaces the session's own one. A null
  // result leaves the session as soup_session_new_with_options built it.
  if (*tls) soup_session_set_tls_database(session.get(), tls->get());
  attach_cookie_jar(session.get(), jar);
  return session;
}

}  // namespace korvane::ent_client
