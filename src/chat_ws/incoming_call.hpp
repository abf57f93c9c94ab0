// Incoming calls: a "call-started" frame of the chat connection becomes an announced call.
// The read loop hands every such frame to `incoming_call` with its state, and awaits
// `announce` (start.hpp) for the call it yields before it reads the next frame.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "events/catalogue.hpp"

namespace korvane::chat_ws {

// An announced call; the payload of "incoming-call" (events/catalogue.hpp).
using events::IncomingCall;

// The call a "call-started" frame announces, or nothing.
std::optional<IncomingCall> incoming_call(const nlohmann::json& frame, const std::optional<std::string>& chat_user_id,
                                          const std::map<std::string, std::string>& room_labels);

}  // namespace korvane::chat_ws
