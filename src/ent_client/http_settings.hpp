// The platform client's HTTP session: its proxy (proxy.hpp) and trust store (trust_store.hpp),
// both read from the environment each time a session is made, its time-outs and its user agent.
#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <string_view>

#include "ent_client/environment.hpp"
#include "error/app_error.hpp"
#include "framework/gobj.hpp"

namespace korvane::ent_client {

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
