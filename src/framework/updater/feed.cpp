/*
 * Reads the update feed's JSON and decides whether it offers a newer release for this build. It
 * also provides this build's platform key and the HTTPS test used on every address. `read_feed`
 * compares versions before it looks at any platform entry, then checks that the entry names an
 * HTTPS package and a signature.
 */
#include "framework/updater/feed.hpp"

#include <glib.h>

#include "framework/gobj.hpp"
#include "framework/updater/semver.hpp"

namespace korvane::framework::updater {

// Chosen at compile time from the target architecture.
std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

bool is_https(std::string_view address) {
  // `g_uri_parse` accepts only absolute addresses, so a relative or unparsable one is rejected.
  guri_ptr uri(g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return false;
  const char* host = g_uri_get_host(uri.get());
  return g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "https") == 0 && host && *host != '\0';
}

namespace {

std::optional<std::string> text_at(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // A key whose value is not a string, such as a numeric "version", counts as absent.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<Release>, std::string> read_feed(std::string_view body, std::string_view current_version,
                                                             std::string_view platform) {
  // Parsing without exceptions yields a discarded value on bad JSON, which then fails the object
  // test.
  auto feed = nlohmann::json::parse(body, nullptr, false);
  if (!feed.is_object()) return std::unexpected("the update feed is not a JSON object");
  auto version_text = text_at(feed, "version");
  if (!version_text) return std::unexpected("the update feed names no version");
  auto version = parse_version(*version_text);
  if (!version) return std::unexpected("the update feed's version is invalid: " + *version_text);
  auto current = parse_version(current_version);
  if (!current) return std::unexpected("the running version is invalid: " + std::string(current_version));
  // An equal or older version offers nothing. Because this test comes first, such a feed needs no
  // platform entries.
  if (!(*version > *current)) return std::optional<Release>();

  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object())
    return std::unexpected("the update feed lists no platforms");
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return std::unexpected("the update feed has no package for " + std::string(platform));
  auto url = text_at(*entry, "url");
  auto signature = text_at(*entry, "signature");
  if (!url || !signature) return std::unexpected("the update feed's package needs a url and a signature");
  if (!is_https(*url)) return std::unexpected("the update package is not served over HTTPS: " + *url);

  Release release;
  // The version is kept as the feed writes it, not in its parsed form.
  release.version = *version_text;
  release.current_version = std::string(current_version);
  release.date = text_at(feed, "pub_date");
  release.notes = text_at(feed, "notes");
  release.url = *url;
  release.signature = *signature;
  release.raw = std::move(feed);
  return release;
}

}  // namespace korvane::framework::updater
