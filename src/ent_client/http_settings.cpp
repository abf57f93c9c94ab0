#include "ent_client/http_settings.hpp"

#include <glib/gstdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "ent_client/cookie_jar.hpp"
#include "framework/runtime.hpp"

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

Result<std::string> read_text(const std::string& file) {
  char* contents = nullptr;
  gsize length = 0;
  GErrorSlot error;
  if (!g_file_get_contents(file.c_str(), &contents, &length, error.out()))
    return std::unexpected(AppError::network(error.message()));
  framework::gchar_ptr owned(contents);
  return std::string(contents, length);
}

// The regular files of the folders in `dirs` (separated by ":"), each file once however many
// names it has: a folder like /etc/ssl/certs names every certificate up to three times (its own
// file, a hash link, a link into the package's folder). A folder that cannot be read is passed
// over, as OpenSSL does with this variable.
std::vector<std::string> files_in_dirs(std::string_view dirs) {
  std::vector<std::string> files;
  std::set<std::pair<dev_t, ino_t>> seen;
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    framework::gdir_ptr listing(g_dir_open(dir.c_str(), 0, nullptr));
    if (!listing) continue;
    while (const char* name = g_dir_read_name(listing.get())) {
      framework::gchar_ptr path(g_build_filename(dir.c_str(), name, nullptr));
      GStatBuf info;
      if (g_stat(path.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (seen.emplace(info.st_dev, info.st_ino).second) files.emplace_back(path.get());
    }
  }
  return files;
}

// Certificates told apart by their PEM text, without decoding any: the base64 of a block with
// its line breaks removed is the same for every copy of one certificate.
class Anchors {
 public:
  // Adds the certificates of one PEM file. Only a file holding a certificate not seen yet is
  // decoded; a file that holds none adds nothing, one that cannot be read gives its error.
  Result<void> add_file(const std::string& path) {
    auto text = read_text(path);
    if (!text) return std::unexpected(text.error());
    if (holds_only_known(*text)) return {};
    framework::gobject_list_ptr certs(g_tls_certificate_list_new_from_file(path.c_str(), nullptr));
    for (GList* c = certs.get(); c; c = c->next) {
      char* pem_text = nullptr;
      g_object_get(c->data, "certificate-pem", &pem_text, nullptr);
      framework::gchar_ptr pem(pem_text);
      if (pem && known_.insert(body_of_block(pem.get())).second) pem_ += pem.get();
    }
    return {};
  }
  // Notes the certificates of a text as known without keeping them.
  void know(std::string_view text) {
    for_each_block(text, [&](std::string body) { known_.insert(std::move(body)); });
  }
  // Whether every certificate block of `text` is known (true for a text without any).
  bool holds_only_known(std::string_view text) const {
    bool all = true;
    for_each_block(text, [&](const std::string& body) { all = all && known_.contains(body); });
    return all;
  }
  const std::string& pem() const { return pem_; }

 private:
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

  static std::string body_of_block(std::string_view block) {
    std::string body;
    const auto from = block.find(kBegin);
    const auto to = block.find(kEnd);
    if (from == std::string_view::npos || to == std::string_view::npos || to < from) return body;
    for (char c : block.substr(from + kBegin.size(), to - from - kBegin.size()))
      if (!g_ascii_isspace(c)) body.push_back(c);
    return body;
  }
  template <class F>
  static void for_each_block(std::string_view text, F&& fn) {
    for (auto at = text.find(kBegin); at != std::string_view::npos; at = text.find(kBegin, at + kBegin.size())) {
      const auto end = text.find(kEnd, at);
      if (end == std::string_view::npos) return;
      fn(body_of_block(text.substr(at, end + kEnd.size() - at)));
    }
  }

  std::string pem_;
  std::set<std::string> known_;
};

bool same_file(const std::string& a, std::string_view b) {
  GStatBuf first, second;
  return g_stat(a.c_str(), &first) == 0 && g_stat(std::string(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// GTlsFileDatabase takes its anchors from a file. Gathered from several sources they live in
// an anonymous memory file, named through /proc, so that nothing is ever left in a folder; the
// descriptor stays open as long as the process, like the database that may read it again.
Result<gobj_ptr<GTlsDatabase>> database_from_pem(const std::string& pem) {
  const int fd = memfd_create("korvane-anchors", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(AppError::network(g_strerror(errno)));
  for (std::size_t written = 0; written < pem.size();) {
    const ssize_t n = write(fd, pem.data() + written, pem.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      close(fd);
      return std::unexpected(AppError::network(g_strerror(saved)));
    }
    written += static_cast<std::size_t>(n);
  }
  GErrorSlot error;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  GTlsDatabase* db = g_tls_file_database_new(path.c_str(), error.out());
  if (!db) {
    close(fd);
    return std::unexpected(AppError::network(error.message()));
  }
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
  Anchors anchors;
  // Unlike a folder's files, the named file must be readable.
  if (file) {
    if (auto added = anchors.add_file(*file); !added) return std::unexpected(added.error());
  }
  for (const auto& path : files_in_dirs(*dirs)) (void)anchors.add_file(path);
  return database_from_pem(anchors.pem());
}

}  // namespace

bool system_trust_serves(const std::optional<std::string>& file, const std::optional<std::string>& dirs,
                         std::string_view system_file) {
  if (!file && !dirs) return true;
  if (file && !same_file(*file, system_file)) return false;
  if (!dirs) return true;
  auto bundle = read_text(std::string(system_file));
  if (!bundle) return false;
  Anchors known;
  known.know(*bundle);
  for (const auto& path : files_in_dirs(*dirs)) {
    auto text = read_text(path);
    if (text && !known.holds_only_known(*text)) return false;
  }
  return true;
}

Result<gobj_ptr<GTlsDatabase>> tls_database_from(const EnvLookup& env, std::string_view system_file) {
  auto file = non_empty(env, "SSL_CERT_FILE");
  auto dirs = non_empty(env, "SSL_CERT_DIR");
  if (!file && !dirs) return gobj_ptr<GTlsDatabase>();

  // Reading certificate files is the one piece of file work of a client; do it once. While it
  // runs (started early on a worker, see prepare_tls_database), a client waits here for it.
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, gobj_ptr<GTlsDatabase>> cache;
  const std::pair key(file.value_or(""), dirs.value_or(""));
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (system_trust_serves(file, dirs, system_file)) {
    cache.emplace(key, gobj_ptr<GTlsDatabase>());
    return gobj_ptr<GTlsDatabase>();
  }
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

void prepare_tls_database() {
  framework::Runtime::get().run_on_worker([] { (void)tls_database_from(process_env); });
}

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
