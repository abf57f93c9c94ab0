#include "ent_client/cookie_jar.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "framework/gobj.hpp"

namespace korvane::ent_client {

namespace {

// Set on a message once its handlers are connected, so that a message queued again is not
// handled twice.
constexpr const char* kHandledKey = "korvane-cookie-jar";

bool over_https(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  return scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "wss") == 0);
}

CookieTime now() { return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()); }

// RFC 6265's request-path match (section 5.1.4).
bool path_matches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  return request_path.starts_with(cookie_path) &&
         (cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/');
}

// libsoup's jar refuses every cookie whose domain is a public suffix, host-only ones included,
// though the list only bounds a Domain attribute. The host-only cookies of such a host live
// beside the jar, attached to it, and join its cookies wherever a Cookie header is made.
struct SuffixHostCookies {
  std::mutex mutex;
  std::vector<ReadCookie> cookies;  // in the order they were set
};

SuffixHostCookies& suffix_host_cookies(SoupCookieJar* jar) {
  static std::mutex attach;
  std::lock_guard lock(attach);
  auto* held = static_cast<SuffixHostCookies*>(g_object_get_data(G_OBJECT(jar), "korvane-suffix-host-cookies"));
  if (held) return *held;
  held = new SuffixHostCookies();
  g_object_set_data_full(G_OBJECT(jar), "korvane-suffix-host-cookies", held,
                         [](gpointer data) { delete static_cast<SuffixHostCookies*>(data); });
  return *held;
}

// The rules libsoup's jar applies, for the cookies it cannot hold: a cookie of the same name
// and path is replaced, deleted by an expiry in the past, and never set or replaced as secure
// by a plain-HTTP answer.
void put_beside_jar(SoupCookieJar* jar, GUri* uri, const ReadCookie& cookie) {
  auto& beside = suffix_host_cookies(jar);
  std::lock_guard lock(beside.mutex);
  if (cookie.secure && !over_https(uri)) return;
  auto same = std::find_if(beside.cookies.begin(), beside.cookies.end(), [&](const ReadCookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  if (same != beside.cookies.end() && same->secure && !over_https(uri)) return;
  const bool expired = cookie.expires && *cookie.expires <= now();
  if (same != beside.cookies.end()) {
    if (expired) {
      beside.cookies.erase(same);
    } else {
      *same = cookie;
    }
  } else if (!expired) {
    beside.cookies.push_back(cookie);
  }
}

// RFC 6265 replaces a cookie of the same name, domain and path whether either was set
// host-only or not. libsoup keeps the two forms apart ("host" and ".host"), so the other form
// of the new cookie goes first, unless the jar is to refuse the new one.
void drop_other_form(SoupCookieJar* jar, GUri* uri, const ReadCookie& cookie, const std::string& stored_domain) {
  if (cookie.secure && !over_https(uri)) return;
  const std::string other = cookie.host_only ? "." + cookie.domain : cookie.domain;
  if (other == stored_domain) return;
  const CookieList all(soup_cookie_jar_all_cookies(jar));
  for (GSList* c = all.get(); c; c = c->next) {
    auto* old = static_cast<SoupCookie*>(c->data);
    if (cookie.name != soup_cookie_get_name(old) || cookie.path != soup_cookie_get_path(old) ||
        other != soup_cookie_get_domain(old))
      continue;
    // A secure cookie stays when a plain-HTTP answer would replace it.
    if (!soup_cookie_get_secure(old) || over_https(uri)) soup_cookie_jar_delete_cookie(jar, old);
  }
}

void put_in_jar(SoupCookieJar* jar, GUri* uri, const ReadCookie& cookie) {
  if (cookie.host_only && is_public_suffix(cookie.domain)) {
    put_beside_jar(jar, uri, cookie);
    return;
  }
  // libsoup writes a cookie for a domain and its sub-domains with a leading ".". An address
  // has no sub-domains, so a Domain equal to an address is the same as host-only.
  const bool whole_domain = !cookie.host_only && !g_hostname_is_ip_address(cookie.domain.c_str());
  const std::string domain = whole_domain ? "." + cookie.domain : cookie.domain;
  if (!g_hostname_is_ip_address(cookie.domain.c_str())) drop_other_form(jar, uri, cookie, domain);
  SoupCookie* made =
      soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), domain.c_str(), cookie.path.c_str(), -1);
  if (cookie.expires) {
    framework::gdatetime_ptr when(g_date_time_new_from_unix_utc(cookie.expires->time_since_epoch().count()));
    soup_cookie_set_expires(made, when.get());
  }
  soup_cookie_set_secure(made, cookie.secure);
  soup_cookie_set_http_only(made, cookie.http_only);
  soup_cookie_set_same_site_policy(made, SOUP_SAME_SITE_POLICY_NONE);
  // The jar replaces a cookie of the same name, domain and path, deletes it for an expiry in
  // the past, and keeps a plain-HTTP answer from setting or replacing a secure cookie.
  soup_cookie_jar_add_cookie_full(jar, made, uri, nullptr);
}

struct SetCookieHeaders {
  SoupCookieJar* jar;
  GUri* uri;
};

void store_answer_cookies(SoupMessage* message, SoupCookieJar* jar) {
  SetCookieHeaders target{jar, soup_message_get_uri(message)};
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      [](const char* name, const char* value, gpointer data) {
        if (g_ascii_strcasecmp(name, "Set-Cookie") != 0) return;
        auto* t = static_cast<SetCookieHeaders*>(data);
        store_set_cookie(t->jar, t->uri, value);
      },
      &target);
}

void on_starting(SoupMessage* message, gpointer jar) {
  const CookiePairs cookies = cookies_for(SOUP_COOKIE_JAR(jar), soup_message_get_uri(message));
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  if (cookies.empty()) {
    soup_message_headers_remove(headers, "Cookie");
    return;
  }
  std::string text;
  for (const auto& [name, value] : cookies) {
    if (!text.empty()) text += "; ";
    text += name + "=" + value;
  }
  soup_message_headers_replace(headers, "Cookie", text.c_str());
}

void on_got_headers(SoupMessage* message, gpointer jar) { store_answer_cookies(message, SOUP_COOKIE_JAR(jar)); }

void on_got_informational(SoupMessage* message, gpointer jar) {
  if (soup_message_get_status(message) == SOUP_STATUS_SWITCHING_PROTOCOLS)
    store_answer_cookies(message, SOUP_COOKIE_JAR(jar));
}

void on_request_queued(SoupSession*, SoupMessage* message, gpointer jar) {
  if (g_object_get_data(G_OBJECT(message), kHandledKey)) return;
  g_object_set_data(G_OBJECT(message), kHandledKey, GINT_TO_POINTER(1));
  // Tied to the jar: a message that outlives its client no longer reaches the jar.
  g_signal_connect_object(message, "starting", G_CALLBACK(on_starting), jar, G_CONNECT_DEFAULT);
  g_signal_connect_object(message, "got-headers", G_CALLBACK(on_got_headers), jar, G_CONNECT_DEFAULT);
  g_signal_connect_object(message, "got-informational", G_CALLBACK(on_got_informational), jar, G_CONNECT_DEFAULT);
}

}  // namespace

void attach_cookie_jar(SoupSession* session, SoupCookieJar* jar) {
  g_signal_connect_object(session, "request-queued", G_CALLBACK(on_request_queued), jar, G_CONNECT_DEFAULT);
}

CookiePairs cookies_for(SoupCookieJar* jar, GUri* uri) {
  CookiePairs pairs;
  const CookieList cookies(soup_cookie_jar_get_cookie_list(jar, uri, TRUE));
  for (GSList* c = cookies.get(); c; c = c->next) {
    auto* cookie = static_cast<SoupCookie*>(c->data);
    pairs.emplace_back(soup_cookie_get_name(cookie), soup_cookie_get_value(cookie));
  }

  const CookieOrigin origin = cookie_origin(uri);
  const std::string_view path = origin.path.empty() ? std::string_view("/") : std::string_view(origin.path);
  const CookieTime at = now();
  auto& beside = suffix_host_cookies(jar);
  std::lock_guard lock(beside.mutex);
  for (const auto& c : beside.cookies) {
    if (c.domain != origin.host || !path_matches(path, c.path) || (c.secure && !over_https(uri)) ||
        (c.expires && *c.expires <= at))
      continue;
    pairs.emplace_back(c.name, c.value);
  }
  return pairs;
}

CookieOrigin cookie_origin(GUri* uri) {
  const char* host = g_uri_get_host(uri);
  framework::gchar_ptr lower(g_ascii_strdown(host ? host : "", -1));
  return CookieOrigin{lower.get(), g_uri_get_path(uri)};
}

void store_set_cookie(SoupCookieJar* jar, GUri* uri, std::string_view header) {
  if (auto cookie = read_set_cookie(header, cookie_origin(uri), now())) put_in_jar(jar, uri, *cookie);
}

bool store_cookie_pair(SoupCookieJar* jar, GUri* uri, std::string_view pair) {
  auto cookie = read_cookie_pair(pair, cookie_origin(uri));
  if (!cookie) return false;
  put_in_jar(jar, uri, *cookie);
  return true;
}

}  // namespace korvane::ent_client
