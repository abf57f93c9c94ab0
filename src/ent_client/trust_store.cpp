#include "ent_client/trust_store.hpp"

#include <glib/gstdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "framework/runtime.hpp"

namespace korvane::ent_client {

using framework::adopt;
using framework::GErrorSlot;
using framework::gobj_ptr;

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
  auto file = env_value(env, "SSL_CERT_FILE");
  auto dirs = env_value(env, "SSL_CERT_DIR");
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

void prepare_tls_database() {
  framework::Runtime::get().run_on_worker([] { (void)tls_database_from(process_env); });
}

}  // namespace korvane::ent_client
