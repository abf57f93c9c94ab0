#include "url/encode.hpp"
#include "url/url.hpp"

namespace korvane::url {

namespace {

void append_form_component(std::string& out, std::string_view text) {
  // Spaces become "+" before the set is applied; everything else follows the form set.
  for (const char c : text) {
    if (c == ' ') {
      out += '+';
    } else {
      detail::append_percent_encoded(out, std::string_view(&c, 1), detail::EncodeSet::FormUrlencoded);
    }
  }
}

}  // namespace

std::string form_urlencoded(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    append_form_component(out, detail::to_well_formed_utf8(name));
    out += '=';
    append_form_component(out, detail::to_well_formed_utf8(value));
  }
  return out;
}

}  // namespace korvane::url
