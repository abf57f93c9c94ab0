#include "ent_client/http_settings.hpp"

#include <glib/gstdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "ent_client/cookie_jar.hpp"

namespace korvane::ent_client {

using framework::adopt;
using framework::GErrorSlot;
using framework::gobj_ptr;

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Upper case first, as most tools read them.
std::optional<std::string> either_case(const EnvLookup& env, std::string_view upper, std::string_view lower) {
  if (auto v = non_empty(env, upper)) return v;
  return non_empty(env, lower);
}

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
  if (settings.bypass_all) return adopt(g_simple_proxy_resolver_new(nullptr, nullptr));

  std::vector<char*> ignore;
  for (const auto& host : settings.no_proxy) ignore.push_back(const_cast<char*>(host.c_str()));
  ignore.push_back(nullptr);

  const std::string all = settings.all ? proxy_uri(*settings.all) : std::string();
  auto resolver = adopt(g_simple_proxy_resolver_new(settings.all ? all.c_str() : nullptr, ignore.data()));
  auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver.get());
  if (settings.http) g_simple_proxy_resolver_set_uri_proxy(simple, "http", proxy_uri(*settings.http).c_str());
  if (settings.https) g_simple_proxy_resolver_set_uri_proxy(simple, "https", proxy_uri(*settings.https).c_str());
  return resolver;
}

namespace {

// The PEM text of every certificate found in the files of `dirs`, each certificate once (a
// folder like /etc/ssl/certs names every one up to three times: bundle, file, hash link).
// Files that hold no certificate add nothing, and a folder that cannot be read is passed over,
// as OpenSSL does with this variable.
std::string certificates_in_dirs(std::string_view dirs) {
  std::string pem;
  std::set<std::string> seen;
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    framework::gdir_ptr listing(g_dir_open(dir.c_str(), 0, nullptr));
    if (!listing) continue;
    while (const char* name = g_dir_read_name(listing.get())) {
      framework::gchar_ptr path(g_build_filename(dir.c_str(), name, nullptr));
      if (!g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) continue;
      framework::gobject_list_ptr certs(g_tls_certificate_list_new_from_file(path.get(), nullptr));
      for (GList* c = certs.get(); c; c = c->next) {
        char* pem_text = nullptr;
        g_object_get(c->data, "certificate-pem", &pem_text, nullptr);
        framework::gchar_ptr text(pem_text);
        if (text && seen.insert(text.get()).second) pem += text.get();
      }
    }
  }
  return pem;
}

Result<std::string> read_pem(const std::string& file) {
  char* contents = nullptr;
  gsize length = 0;
  GErrorSlot error;
  if (!g_file_get_contents(file.c_str(), &contents, &length, error.out()))
    return std::unexpected(AppError::network(error.message()));
  framework::gchar_ptr owned(contents);
  return std::string(contents, length);
}

// GTlsFileDatabase takes its anchors from one file, which the TLS backend reads again for
// every handshake. Several sources are gathered into one private file that lives as long as
// the process (the database is cached for that long) and is removed at exit.
class GatheredAnchors {
 public:
  ~GatheredAnchors() {
    for (const auto& path : paths_) g_unlink(path.c_str());
  }
  void keep(std::string path) { paths_.push_back(std::move(path)); }

 private:
  std::vector<std::string> paths_;
};

Result<gobj_ptr<GTlsDatabase>> database_from_pem(const std::string& pem) {
  static GatheredAnchors gathered;
  char* path = nullptr;
  GErrorSlot error;
  const int fd = g_file_open_tmp("korvane-anchors-XXXXXX.pem", &path, error.out());
  if (fd < 0) return std::unexpected(AppError::network(error.message()));
  framework::gchar_ptr owned_path(path);
  close(fd);
  gathered.keep(path);
  if (!g_file_set_contents(path, pem.data(), static_cast<gssize>(pem.size()), error.out()))
    return std::unexpected(AppError::network(error.message()));
  GTlsDatabase* db = g_tls_file_database_new(path, error.out());
  if (!db) return std::unexpected(AppError::network(error.message()));
  return adopt(db);
}

Result<gobj_ptr<GTlsDatabase>> build_database(const std::optional<std::string>& file,
                                              const std::optional<std::string>& dirs) {
  GErrorSlot error;
  if (file && !dirs) {
    GTlsDatabase* db = g_tls_file_database_new(file->c_str(), error.out());
    if (!db) return std::unexpected(AppError::network(error.message()));
    return adopt(db);
  }
  std::string pem;
  if (file) {
    auto text = read_pem(*file);
    if (!text) return std::unexpected(text.error());
    pem = std::move(*text) + "\n";
  }
  pem += certificates_in_dirs(*dirs);
  return database_from_pem(pem);
}

}  // namespace

Result<gobj_ptr<GTlsDatabase>> tls_database_from(const EnvLookup& env) {
  auto file = non_empty(env, "SSL_CERT_FILE");
  auto dirs = non_empty(env, "SSL_CERT_DIR");
  if (!file && !dirs) return gobj_ptr<GTlsDatabase>();

  // Reading certificate files is the one piece of file work of a client; do it once.
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, gobj_ptr<GTlsDatabase>> cache;
  const std::pair key(file.value_or(""), dirs.value_or(""));
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto db = build_database(file, dirs);
  if (!db) return std::unexpected(db.error());
  cache.emplace(key, *db);
  return db;
}

namespace {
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
  auto session = adopt(soup_session_new_with_options("user-agent", std::string(kUserAgent).c_str(),  //
                                                     "timeout", timeout,                             //
                                                     "proxy-resolver", resolver.get(),               //
                                                     nullptr));
  if (*tls) soup_session_set_tls_database(session.get(), tls->get());
  attach_cookie_jar(session.get(), jar);
  return session;
}

}  // namespace korvane::ent_client
