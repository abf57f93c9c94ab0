// The client's settings that show without a network: construction, the shared jar, the HTTP
// session's properties, the proxy and the trust store taken from the environment.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "ent_client/client.hpp"
#include "ent_client/cookie_jar.hpp"
#include "ent_client/http_settings.hpp"
#include "ent_client/proxy.hpp"
#include "ent_client/trust_store.hpp"
#include "ent_client/transport.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::ent_client {
namespace {

using framework::gobj_ptr;

// libsoup objects live on the runtime thread: each case does its work there.
template <class F>
auto on_runtime(F fn) {
  // The callable is a by-value coroutine parameter, so it is moved into the coroutine frame and
  // lives as long as the task. block_on runs the task to completion on the runtime thread and
  // returns whatever the callable returned.
  auto task = [](F f) -> framework::Task<decltype(f())> { co_return f(); };
  return framework::Runtime::get().block_on(task(std::move(fn)));
}

// Builds a lookup over a fixed map instead of the process environment. A missing name gives
// nullopt, while a name mapped to an empty text returns that empty text, so cases can tell unset
// from empty.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A self-signed authority, valid for a century, used only as a trust anchor here.
constexpr const char* kAnchorPem = R"(-----BEGIN CERTIFICATE-----
MIIBrDCCAVOgAwIBAgIUJluW47LSYEwYQYvPdujxqoWk3zYwCgYIKoZIzj0EAwIw
IzEhMB8GA1UEAwwYS29ydmFuZSB1bml0IHRlc3QgYW5jaG9yMCAXDTI2MTIxNDA2
MDEyN1oYDzIxMjYxMTIwMDYwMTI3WjAjMSEwHwYDVQQDDBhLb3J2YW5lIHVuaXQg
dGVzdCBhbmNob3IwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQ3IaV07Aalb5vL
e9qz5akoiELKB0660k/r43jwYXt9m2RAxDAWpycBNPXjUGtaSBxVWoOij1sDLTTZ
ujx0Mu31o2MwYTAdBgNVHQ4EFgQUDVn3MDQfWf9PmFtYzU0F1JtqWx4wHwYDVR0j
BBgwFoAUDVn3MDQfWf9PmFtYzU0F1JtqWx4wDwYDVR0TAQH/BAUwAwEB/zAOBgNV
HQ8BAf8EBAMCAgQwCgYIKoZIzj0EAwIDRwAwRAIgF9GIHaz3AocUZqgCMO9K09wx
QnDWvQzWtYCt1l9oNVoCIH5cCTzJ4zvEJatHhGFtGPi4HxVEs/7SaSRqmvZtxSGv
-----END CERTIFICATE-----
)";

// Creates a directory with a random suffix under the system temp folder. On destruction it removes
// only the files written through write, then the directory; g_rmdir fails if anything else was
// left inside.
class TempDir {
 public:
  TempDir() : path_(framework::gchar_ptr(g_dir_make_tmp("korvane-client-XXXXXX", nullptr)).get()) {}
  ~TempDir() {
    for (const auto& f : files_) g_unlink(f.c_str());
    g_rmdir(path_.c_str());
  }
  // Returns the full path, ready to be put in an environment value. The file is remembered so the
  // destructor removes it.
  std::string write(const std::string& name, const std::string& text) {
    std::string file = path_ + "/" + name;
    g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
    files_.push_back(file);
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Whether `db` trusts the test anchor (verifying the anchor itself as a chain).
bool trusts_anchor(GTlsDatabase* db) {
  // The anchor is parsed from the PEM text each time and verified as a one-certificate chain.
  auto anchor = framework::adopt(g_tls_certificate_new_from_pem(kAnchorPem, -1, nullptr));
  GTlsCertificateFlags flags =
      g_tls_database_verify_chain(db, anchor.get(), G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, nullptr, nullptr,
                                  G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
  // Only the unknown-authority flag is looked at, and no identity is passed, so other flags such
  // as expiry do not decide. What counts is whether the database holds the anchor.
  return (flags & G_TLS_CERTIFICATE_UNKNOWN_CA) == 0;
}

// Each address must be refused with a configuration error: the fixed prefix followed by a nonempty
// parser message. The addresses cover a missing scheme, an empty text, a scheme without a host and
// a space in the host.
TEST(EntClientCreate, RefusesAddressesThatDoNotParseWithTheParserMessage) {
  for (const char* bad : {"ent.example.org", "", "https://", "http://exa mple.org"}) {
    auto message = on_runtime([&] {
      auto client = EntClient::create(bad);
      return client ? std::string("built") : client.error().message();
    });
    EXPECT_TRUE(message.starts_with("Configuration invalide: URL du serveur invalide: ")) << bad << " -> " << message;
    EXPECT_GT(message.size(), std::string("Configuration invalide: URL du serveur invalide: ").size()) << bad;
  }
}

// The base keeps its path and query, but scheme and host are lowercased and the default port is
// dropped. url() replaces path and query. absolute_url leaves an already absolute address as it
// is, escapes included, and resolves a bare path against the server.
TEST(EntClientCreate, KeepsTheNormalisedAddressAndResolvesTargets) {
  struct Seen {
    std::string base, login, absolute, resolved;
  };
  auto seen = on_runtime([] {
    auto client = EntClient::create("HTTPS://Ent.Example.org:443/portail?x=1");
    Seen s;
    s.base = client->base_url().href();
    s.login = client->url("/auth/login")->href();
    s.absolute = *client->absolute_url("https://visio.example.net/call?room=a%20b");
    s.resolved = *client->absolute_url("/conversation/call/r1");
    return s;
  });
  EXPECT_EQ(seen.base, "https://ent.example.org/portail?x=1");
  EXPECT_EQ(seen.login, "https://ent.example.org/auth/login");
  EXPECT_EQ(seen.absolute, "https://visio.example.net/call?room=a%20b");
  EXPECT_EQ(seen.resolved, "https://ent.example.org/conversation/call/r1");
}

// The starting values 99 are distinct from the expected ones, so a property that failed to be read
// shows up as a mismatch.
TEST(EntClientSettings, SessionCarriesTheUserAgentTheIoTimeOutAndTheSharedJar) {
  struct Seen {
    std::string user_agent;
    unsigned timeout = 99;
    bool copies_share = false, separate_differ = false, simple_resolver = false;
  };
  auto seen = on_runtime([] {
    auto client = EntClient::create("https://ent.example.org/");
    auto other = EntClient::create("https://ent.example.org/");
    EntClient copy = *client;
    Seen s;
    char* agent = nullptr;
    guint timeout = 99;
    g_object_get(client->soup_session(), "user-agent", &agent, "timeout", &timeout, nullptr);
    // g_object_get hands back a newly allocated copy of a string property; this wrapper owns it.
    framework::gchar_ptr agent_text(agent);
    s.user_agent = agent ? agent : "";
    s.timeout = timeout;
    // Copies of one client share its jar and its session; a second created client has its own jar.
    s.copies_share = copy.cookie_jar() == client->cookie_jar() && copy.soup_session() == client->soup_session();
    s.separate_differ = other->cookie_jar() != client->cookie_jar();
    // A simple resolver answers only from the settings it was built with, which are taken from the
    // environment as the proxy tests below show.
    s.simple_resolver = G_IS_SIMPLE_PROXY_RESOLVER(soup_session_get_proxy_resolver(client->soup_session()));
    return s;
  });
  EXPECT_EQ(seen.user_agent, "korvane-desktop");
  EXPECT_EQ(seen.timeout, 60u) << "a silent platform must not hold a request for ever";
  EXPECT_TRUE(seen.copies_share);
  EXPECT_TRUE(seen.separate_differ);
  EXPECT_TRUE(seen.simple_resolver) << "the desktop's proxy settings must never be consulted";
}

TEST(EntClientCookies, CookieHeaderFollowsTheJarForTheServerAddress) {
  struct Seen {
    std::optional<std::string> empty, two, after_other_path, after_bad_byte, copy_sees;
  };
  auto seen = on_runtime([] {
    Seen s;
    auto client = EntClient::create("https://ent.example.org/");
    s.empty = client->cookie_header();
    client->add_cookie("oneSessionId=abc");
    client->add_cookie("XSRF-TOKEN=t1");
    // Stored pieces that do not read as a cookie are skipped.
    client->add_cookie("garbage");
    client->add_cookie("=x");
    s.two = client->cookie_header();
    // A cookie for another path is not sent to the server address itself.
    framework::guri_ptr uri(g_uri_parse("https://ent.example.org/chat/x", G_URI_FLAGS_NONE, nullptr));
    soup_cookie_jar_set_cookie(client->cookie_jar(), uri.get(), "scoped=1; Path=/chat");
    s.after_other_path = client->cookie_header();
    EntClient copy = *client;
    s.copy_sees = copy.cookie_header();
    // A value holding a byte above 0x7E, as an answer can set it.
    soup_cookie_jar_add_cookie(client->cookie_jar(),
                               soup_cookie_new("accent", "caf\xc3\xa9", "ent.example.org", "/", -1));
    // Read through the copy, to show that the copy sees a cookie added to the original's jar after
    // the copy was made.
    s.after_bad_byte = copy.cookie_header();
    return s;
  });
  EXPECT_EQ(seen.empty, std::nullopt);
  ASSERT_TRUE(seen.two.has_value());
  EXPECT_NE(seen.two->find("oneSessionId=abc"), std::string::npos) << *seen.two;
  EXPECT_NE(seen.two->find("XSRF-TOKEN=t1"), std::string::npos) << *seen.two;
  // The two cookies' order is not pinned, so the check finds each one and compares the total
  // length with the two pairs joined by "; ". That leaves no room for the skipped pieces.
  EXPECT_EQ(seen.two->size(), std::string("oneSessionId=abc; XSRF-TOKEN=t1").size()) << *seen.two;
  EXPECT_EQ(seen.after_other_path, seen.two);
  EXPECT_EQ(seen.copy_sees, seen.two);
  EXPECT_EQ(seen.after_bad_byte, std::nullopt) << "a byte above 0x7E makes the whole text unusable";
}

// What a run of Set-Cookie headers received from `address` leaves in the Cookie header text.
std::optional<std::string> after_answers(const char* address, std::vector<std::string> headers) {
  // Stores each header in order, as if received from the address, then reads the Cookie header the
  // client would send to that address.
  return on_runtime([&] {
    auto client = EntClient::create(address);
    framework::guri_ptr uri(g_uri_parse(address, G_URI_FLAGS_NONE, nullptr));
    for (const auto& header : headers) store_set_cookie(client->cookie_jar(), uri.get(), header);
    return client->cookie_header();
  });
}

// A Domain equal to the host, with or without a leading dot, and a host-only cookie with the same
// name and path replace each other; Max-Age=0 from either deletes the other. A parent domain makes
// a separate cookie, sent after the host's own, as in "sid=b; sid=a". A cookie on /chat is not
// sent to /, and a Secure cookie received over http leaves no header.
TEST(EntClientCookies, SameNameDomainAndPathReplaceEachOtherWhetherHostOnlyOrNot) {
  const struct {
    const char* address;
    std::vector<std::string> headers;
    std::optional<std::string> text;
  } cases[] = {
      {"https://ent.example.org/", {"sid=old; Domain=ent.example.org; Path=/", "sid=new; Path=/"}, "sid=new"},
      {"https://ent.example.org/", {"sid=old; Path=/", "sid=new; Domain=ent.example.org; Path=/"}, "sid=new"},
      {"https://ent.example.org/", {"sid=old; Domain=ent.example.org; Path=/", "sid=x; Path=/; Max-Age=0"}, std::nullopt},
      {"https://ent.example.org/", {"sid=old; Path=/", "sid=x; Domain=.ent.example.org; Path=/; Max-Age=0"}, std::nullopt},
      // Another domain or another path is another cookie.
      {"https://ent.example.org/", {"sid=a; Domain=example.org; Path=/", "sid=b; Path=/"}, "sid=b; sid=a"},
      // The public-suffix list bounds a Domain attribute only: a host-only cookie of a host
      // that is a public suffix is kept, replaced and deleted like any other.
      {"https://github.io/", {"sid=a; Path=/"}, "sid=a"},
      {"https://github.io/", {"sid=a; Path=/", "sid=b; Path=/", "x=1; Path=/"}, "sid=b; x=1"},
      {"https://github.io/", {"sid=a; Path=/", "sid=b; Path=/; Max-Age=0"}, std::nullopt},
      {"https://github.io/", {"sid=a; Path=/; Domain=github.io"}, "sid=a"},
      {"https://github.io/", {"sid=a; Path=/chat"}, std::nullopt},
      {"http://github.io/", {"sid=a; Path=/; Secure"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string trace = c.address;
    for (const auto& h : c.headers) trace += " | " + h;
    EXPECT_EQ(after_answers(c.address, c.headers), c.text) << trace;
  }
}

// add_cookie and a Path-less Set-Cookie received for /portail/accueil both give the cookie the
// path /portail. The first client reads at its own address, so it sends the cookie; the second
// reads at /, so it does not.
TEST(EntClientCookies, AddedCookiesTakeTheDefaultPathOfTheServerAddress) {
  auto header = on_runtime([] {
    auto client = EntClient::create("http://ent.example.org/portail/accueil");
    client->add_cookie("a=1");
    auto other = EntClient::create("http://ent.example.org/");
    framework::guri_ptr uri(g_uri_parse("http://ent.example.org/portail/accueil", G_URI_FLAGS_NONE, nullptr));
    soup_cookie_jar_set_cookie(other->cookie_jar(), uri.get(), "a=1");
    return std::pair(client->cookie_header(), other->cookie_header());
  });
  EXPECT_EQ(header.first, "a=1");
  EXPECT_EQ(header.second, std::nullopt) << "host-only cookie of path /portail is not sent to /";
}

// make_message turns off automatic redirects on the messages it builds, and refuses schemes other
// than http and https with a network-kind error.
TEST(EntClientTransport, OnlyHttpAndHttpsAddressesCanBeSent) {
  auto plain = make_message("GET", *url::parse("http://127.0.0.1:1/x"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(soup_message_query_flags(plain->get(), SOUP_MESSAGE_NO_REDIRECT));
  auto other = make_message("GET", *url::parse("ftp://example.org/x"));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().kind(), AppError::Kind::Network);
}

// Each variable is read in upper case first, then lower case. An empty upper-case value counts as
// unset, so the lower-case one is used. NO_PROXY is split at commas, with spaces trimmed and empty
// items dropped; a lone "*" also sets bypass_all. Proxy values are kept exactly as given.
TEST(ProxySettings, ReadFromTheEnvironmentInBothCases) {
  struct Case {
    std::map<std::string, std::string> env;
    ProxySettings expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"HTTP_PROXY", "http://p:1"}, {"http_proxy", "http://lower:2"}}, {.http = "http://p:1"}},
      {{{"http_proxy", "http://lower:2"}, {"HTTP_PROXY", ""}}, {.http = "http://lower:2"}},
      {{{"https_proxy", "s:3"}, {"all_proxy", "socks5://a:4"}}, {.https = "s:3", .all = "socks5://a:4"}},
      {{{"NO_PROXY", " localhost, .example.org,,10.0.0.0/8 "}},
       {.no_proxy = {"localhost", ".example.org", "10.0.0.0/8"}}},
      {{{"no_proxy", "*"}, {"HTTP_PROXY", "p:1"}}, {.http = "p:1", .no_proxy = {"*"}, .bypass_all = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_settings_from(env_of(c.env)), c.expected);
}

TEST(ProxySettings, ResolverAnswersPerSchemeAndSkipsNoProxyHosts) {
  auto lookup = [](GProxyResolver* r, const char* uri) {
    framework::gstrv_ptr proxies(g_proxy_resolver_lookup(r, uri, nullptr, nullptr));
    return std::string(proxies && proxies.get()[0] ? proxies.get()[0] : "");
  };
  auto resolver = make_proxy_resolver(proxy_settings_from(env_of({{"HTTP_PROXY", "plain.proxy:3128"},
                                                                  {"HTTPS_PROXY", "http://secure.proxy:3129"},
                                                                  {"ALL_PROXY", "socks5://all.proxy:1080"},
                                                                  {"NO_PROXY", "localhost,.intra.example"}})));
  EXPECT_EQ(lookup(resolver.get(), "http://ent.example.org/"), "http://plain.proxy:3128");
  EXPECT_EQ(lookup(resolver.get(), "https://ent.example.org/"), "http://secure.proxy:3129");
  EXPECT_EQ(lookup(resolver.get(), "wss://ent.example.org/"), "socks5://all.proxy:1080");
  EXPECT_EQ(lookup(resolver.get(), "https://ent.intra.example/"), "direct://");
  EXPECT_EQ(lookup(resolver.get(), "http://localhost:8080/"), "direct://");

  auto none = make_proxy_resolver(proxy_settings_from(env_of({})));
  EXPECT_EQ(lookup(none.get(), "https://ent.example.org/"), "direct://");
  auto bypass = make_proxy_resolver(proxy_settings_from(env_of({{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "*"}})));
  EXPECT_EQ(lookup(bypass.get(), "https://ent.example.org/"), "direct://");
}

TEST(TrustStore, SystemStoreUnlessSslCertFileOrDirIsSet) {
  // An empty SSL_CERT_FILE counts as unset.
  auto none = tls_database_from(env_of({{"SSL_CERT_FILE", ""}}));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(*none) << "no variable: the system's default database";

  TempDir dir;
  const std::string file = dir.write("anchor.pem", kAnchorPem);
  auto from_file = tls_database_from(env_of({{"SSL_CERT_FILE", file}}));
  ASSERT_TRUE(from_file.has_value()) << from_file.error().message();
  ASSERT_TRUE(*from_file);
  EXPECT_TRUE(trusts_anchor(from_file->get()));
  // Built once per value: the same database comes back.
  EXPECT_EQ(tls_database_from(env_of({{"SSL_CERT_FILE", file}}))->get(), from_file->get());

  TempDir certs;
  certs.write("notes.txt", "not a certificate\n");
  certs.write("0badc0de.0", kAnchorPem);
  // A folder that cannot be read is passed over.
  auto from_dir = tls_database_from(env_of({{"SSL_CERT_DIR", "/nonexistent-korvane:" + certs.path()}}));
  ASSERT_TRUE(from_dir.has_value()) << from_dir.error().message();
  EXPECT_TRUE(trusts_anchor(from_dir->get()));

  // Both set: the file's certificates and the folder's together.
  TempDir empty;
  auto both = tls_database_from(env_of({{"SSL_CERT_FILE", file}, {"SSL_CERT_DIR", empty.path()}}));
  ASSERT_TRUE(both.has_value()) << both.error().message();
  EXPECT_TRUE(trusts_anchor(both->get()));

  // A named file that does not exist is an error of network kind, not a silent fall back to the
  // system store.
  auto missing = tls_database_from(env_of({{"SSL_CERT_FILE", dir.path() + "/missing.pem"}}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), AppError::Kind::Network);
}

// The test anchor with its base64 cut into lines of another length: the same certificate.
std::string rewrapped_anchor() {
  std::string text = kAnchorPem;
  const std::string begin = "-----BEGIN CERTIFICATE-----\n", end = "-----END CERTIFICATE-----\n";
  std::string body;
  for (char c : text.substr(begin.size(), text.size() - begin.size() - end.size()))
    if (c != '\n') body.push_back(c);
  std::string out = begin;
  for (std::size_t i = 0; i < body.size(); i += 40) out += body.substr(i, 40) + "\n";
  return out + end;
}

// system_trust_serves tells whether the variables name only certificates already in the bundle.
// The bundle path itself qualifies, but another file with identical content does not. A folder
// qualifies when each certificate in it is already in the bundle, even rewrapped; non-certificate
// files and missing folders are passed over. A folder holding an unknown certificate makes the
// answer false, even next to the bundle's own folder.
TEST(TrustStore, TheSystemStoreServesWhenTheVariablesNameNothingBeyondIt) {
  TempDir system;  // stands for the system's bundle and the folder it is built from
  const std::string bundle = system.write("bundle.crt", kAnchorPem);
  system.write("anchor.pem", rewrapped_anchor());
  system.write("README", "no certificate here\n");
  TempDir elsewhere;
  const std::string copy = elsewhere.write("copy.pem", kAnchorPem);
  TempDir novel;
  std::string other = kAnchorPem;
  // Changing four base64 characters gives content that the bundle does not hold.
  other.replace(other.find("MIIB"), 4, "MIIC");
  novel.write("other.pem", other);

  using Opt = std::optional<std::string>;
  struct Case {
    Opt file, dirs;
    bool serves;
  };
  const Case cases[] = {
      {bundle, {}, true},
      {{}, system.path(), true},
      {bundle, system.path() + ":/nonexistent-korvane", true},
      {copy, {}, false},  // the same certificates, but another file: it could change
      {{}, elsewhere.path(), true},
      {{}, novel.path(), false},
      {bundle, system.path() + ":" + novel.path(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(system_trust_serves(c.file, c.dirs, bundle), c.serves) << c.file.value_or("-") << " " << c.dirs.value_or("-");

  // The second argument names the bundle to compare against. Since the variables name nothing
  // beyond it, no custom database is built.
  auto db = tls_database_from(env_of({{"SSL_CERT_FILE", bundle}, {"SSL_CERT_DIR", system.path()}}), bundle);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  EXPECT_FALSE(*db) << "the system's default database";
}

// A file and a folder together are gathered into one database. Counting temp entries with that
// prefix before and after shows that gathering leaves none behind once tls_database_from returns.
// The folder holds the rewrapped anchor, a duplicate of the file's.
TEST(TrustStore, GatheredAnchorsLeaveNoFileBehind) {
  const auto anchor_files = [] {
    int count = 0;
    GDir* tmp = g_dir_open(g_get_tmp_dir(), 0, nullptr);
    // A folder that failed to open ends the loop at once, since no name is read from a null
    // handle.
    while (const char* name = tmp ? g_dir_read_name(tmp) : nullptr)
      if (std::string_view(name).starts_with("korvane-anchors")) ++count;
    if (tmp) g_dir_close(tmp);
    return count;
  };
  const int before = anchor_files();
  TempDir first, second;
  const std::string file = first.write("anchor.pem", kAnchorPem);
  second.write("again.pem", rewrapped_anchor());
  auto db = tls_database_from(env_of({{"SSL_CERT_FILE", file}, {"SSL_CERT_DIR", second.path()}}));
  ASSERT_TRUE(db.has_value()) << db.error().message();
  ASSERT_TRUE(*db);
  EXPECT_TRUE(trusts_anchor(db->get()));
  EXPECT_EQ(anchor_files(), before);
}

// Unlike the cases above, this one sets the real process environment, so EntClient::create reads
// SSL_CERT_FILE itself. A missing file makes creation fail with a network error. Pointing the
// variable at the anchor gives a session whose TLS database trusts it.
TEST(TrustStore, AnUnreadableSslCertFileMakesTheClientFailWithANetworkError) {
  TempDir dir;
  const std::string missing = dir.path() + "/absent.pem";
  const std::string anchor = dir.write("anchor.pem", kAnchorPem);
  const char* saved = std::getenv("SSL_CERT_FILE");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;

  setenv("SSL_CERT_FILE", missing.c_str(), 1);
  auto failed = on_runtime([] {
    auto client = EntClient::create("https://ent.example.org/");
    return client ? std::optional<AppError>() : std::optional<AppError>(client.error());
  });
  setenv("SSL_CERT_FILE", anchor.c_str(), 1);
  auto uses_anchor = on_runtime([] {
    auto client = EntClient::create("https://ent.example.org/");
    GTlsDatabase* db = soup_session_get_tls_database(client->soup_session());
    return db && trusts_anchor(db);
  });
  // The previous value is restored before any ASSERT, since a failing ASSERT returns from the test
  // at once and would skip the restore, leaving the variable changed for later tests.
  if (previous)
    setenv("SSL_CERT_FILE", previous->c_str(), 1);
  else
    unsetenv("SSL_CERT_FILE");

  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->kind(), AppError::Kind::Network);
  EXPECT_TRUE(uses_anchor);
}

}  // namespace
}  // namespace korvane::ent_client
