// libFuzzer target of the Set-Cookie reader, which reads whatever bytes a platform answers:
// never a crash, and a cookie that reads is one the jar can hold (a name, a value without ";",
// an absolute path, a domain the host belongs to, an expiry within bounds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ent_client/set_cookie.hpp"

using namespace korvane::ent_client;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  static const CookieOrigin kOrigins[] = {{"ent.example.org", "/auth/login"}, {"127.0.0.1", "/"}};
  const CookieTime now{std::chrono::seconds(1'767'225'600)};
  for (const auto& origin : kOrigins) {
    auto cookie = read_set_cookie(header, origin, now);
    if (!cookie) continue;
    const bool sound =
        !cookie->name.empty() && cookie->name.find_first_of(";=") == std::string::npos &&
        cookie->value.find(';') == std::string::npos && cookie->path.starts_with('/') && !cookie->domain.empty() &&
        origin.host.ends_with(cookie->domain) &&
        (!cookie->expires || (*cookie->expires >= kEarliestCookieTime && *cookie->expires <= kLatestCookieTime));
    if (!sound) std::abort();
  }
  (void)read_cookie_date(header);
  return 0;
}
