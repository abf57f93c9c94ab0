// The address at which the platform's web chat opens a call, for the system browser.
#pragma once

#include <string>
#include <string_view>

namespace korvane::ent_client {

// The server address without its trailing "/", then "/chat?call=" and the percent-encoded room
// id. The address is not parsed: its own query or fragment stays in front of "/chat".
std::string join_url(std::string_view server_url, std::string_view room_id);

}  // namespace korvane::ent_client
