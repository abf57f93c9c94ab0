/*
 * Builds the browser address of a chat call.
 */
#include "ent_client/join_url.hpp"

#include "ent_client/percent_encode.hpp"

namespace korvane::ent_client {

std::string join_url(std::string_view server_url, std::string_view room_id) {
  while (server_url.ends_with('/')) server_url.remove_suffix(1);
  return std::string(server_url) + "/chat?call=" + percent_encode(room_id);
}

}  // namespace korvane::ent_client
