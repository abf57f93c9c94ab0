// libFuzzer target of the cookie text. The bytes are stored as a Set-Cookie header of an
// answer, after which the jar gives a valid Cookie header or none. They are also read as a
// stored session: restoring it gives a valid Cookie header or none, and restoring that header
// again gives the same header back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ent_client/client.hpp"
#include "ent_client/cookie_jar.hpp"
#include "ent_client/cookie_text.hpp"

namespace {

using korvane::ent_client::EntClient;

// One client for the whole run: making its HTTP session loads the system's trust store, which
// is no part of what is fuzzed here. Its jar is emptied before each input.
const EntClient& client() {
  static EntClient c = *EntClient::create("https://ent.example.fr/portail");
  return c;
}

void clear_jar() {
  SoupCookieJar* jar = client().cookie_jar();
  const korvane::ent_client::CookieList all(soup_cookie_jar_all_cookies(jar));
  for (GSList* c = all.get(); c; c = c->next) soup_cookie_jar_delete_cookie(jar, static_cast<SoupCookie*>(c->data));
}

std::optional<std::string> restore(std::string_view text) {
  clear_jar();
  for (const auto& piece : korvane::ent_client::split_cookie_text(text)) client().add_cookie(piece);
  return client().cookie_header();
}

void check_header_bytes(const std::optional<std::string>& header) {
  if (!header) return;
  for (const char ch : *header) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) std::abort();
  }
}

// What the reader makes of the header is set_cookie_fuzz's; here it goes through the jar.
void as_set_cookie(std::string_view text) {
  clear_jar();
  GUri* uri = g_uri_parse("https://ent.example.fr/portail/accueil", G_URI_FLAGS_NONE, nullptr);
  korvane::ent_client::store_set_cookie(client().cookie_jar(), uri, text);
  g_uri_unref(uri);
  check_header_bytes(client().cookie_header());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)client();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  as_set_cookie(text);
  auto header = restore(text);
  check_header_bytes(header);
  if (header && restore(*header) != header) std::abort();
  return 0;
}
