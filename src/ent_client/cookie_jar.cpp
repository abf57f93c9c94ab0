#include "ent_client/cookie_jar.hpp"

#include <string>

#include "framework/gobj.hpp"

namespace korvane::ent_client {

namespace {

// Set on a message once its handlers are connected, so that a message queued again is not
// handled twice.
constexpr const char* kHandledKey = "korvane-cookie-jar";

void put_in_jar(SoupCookieJar* jar, GUri* uri, const ReadCookie& cookie) {
  // libsoup writes a cookie for a domain and its sub-domains with a leading ".". An address
  // has no sub-domains, so a Domain equal to an address is the same as host-only.
  const bool whole_domain = !cookie.host_only && !g_hostname_is_ip_address(cookie.domain.c_str());
  const std::string domain = whole_domain ? "." + cookie.domain : cookie.domain;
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

CookieTime now() { return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()); }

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
  GSList* cookies = soup_cookie_jar_get_cookie_list(SOUP_COOKIE_JAR(jar), soup_message_get_uri(message), TRUE);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  if (cookies) {
    framework::gchar_ptr text(soup_cookies_to_cookie_header(cookies));
    soup_message_headers_replace(headers, "Cookie", text.get());
    soup_cookies_free(cookies);
  } else {
    soup_message_headers_remove(headers, "Cookie");
  }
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
