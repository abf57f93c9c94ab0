// libFuzzer target of the URL parser: any input parses or fails with a message; what parses
// serialises to an address that parses again to itself, and resolving against a base (as the
// path rule does) keeps that property.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

void check_stable(const korvane::url::Url& parsed) {
  const std::string href = parsed.href();
  auto again = korvane::url::parse(href);
  if (!again || again->href() != href) std::abort();
  (void)parsed.origin();
  (void)parsed.host();
  (void)parsed.search();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace url = korvane::url;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto parsed = url::parse(input)) {
    check_stable(*parsed);
    auto copy = *parsed;
    copy.append_query_pairs({{std::string(input), "v"}});
    auto appended = url::parse(copy.href());
    if (!appended || appended->href() != copy.href()) std::abort();
  } else if (parsed.error().message().empty()) {
    std::abort();
  }

  static const auto base = url::parse("https://ent.example.fr:8443/portail/accueil?x=1#top");
  if (auto resolved = url::parse(input, &*base)) check_stable(*resolved);
  (void)url::form_urlencoded({{std::string(input), std::string(input)}});
  return 0;
}
