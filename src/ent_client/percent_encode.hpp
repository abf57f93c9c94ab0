// Puts an id into a request path: unreserved ASCII bytes stay, every other byte of the
// UTF-8 text becomes "%" and two upper-case hexadecimal digits ("é" -> "%C3%A9").
#pragma once

#include <string>
#include <string_view>

namespace korvane::ent_client {

std::string percent_encode(std::string_view text);

}  // namespace korvane::ent_client
