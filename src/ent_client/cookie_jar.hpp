// How a client's cookie jar meets its HTTP session. libsoup's jar keeps the cookies, matches them
// to a request (domain, path, secure flag, expiry) and gives the Cookie header; the Set-Cookie
// headers of every answer are read by set_cookie.hpp instead of libsoup's reader and stored in
// the jar through its API. Runtime thread only, like every libsoup object of a client.
#pragma once

#include <libsoup/soup.h>

#include <string_view>

#include "ent_client/cookie_text.hpp"
#include "ent_client/set_cookie.hpp"
#include "framework/gobj.hpp"

namespace korvane::ent_client {

// A list of cookies as libsoup hands them out (soup_cookie_jar_all_cookies and the like): the list
// and every cookie in it are ours.
using CookieList = framework::glib_ptr<GSList, soup_cookies_free>;

// From now on every request of `session` carries the Cookie header of `jar` for its address, and
// the Set-Cookie headers of every answer (any status, the 101 of a WebSocket handshake too) go
// into `jar`. The jar itself is not a feature of the session.
void attach_cookie_jar(SoupSession* session, SoupCookieJar* jar);

// The cookies the jar sends to `uri`, "name" and "value", in the order of the Cookie header.
CookiePairs cookies_for(SoupCookieJar* jar, GUri* uri);

// The answer's address as the cookie rules see it.
CookieOrigin cookie_origin(GUri* uri);

// Stores what one Set-Cookie header received from `uri` sets, as an answer would.
void store_set_cookie(SoupCookieJar* jar, GUri* uri, std::string_view header);

// Stores "name=value" as if `uri` had set it without attributes. False, and nothing stored,
// when the text is no cookie.
bool store_cookie_pair(SoupCookieJar* jar, GUri* uri, std::string_view pair);

}  // namespace korvane::ent_client
