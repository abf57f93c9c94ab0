// The chat connection's pure parts: the WebSocket address of a server, a room's label, the one
// frame the program sends, and what the read loop does with each text frame the server sends.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace korvane::chat_ws {

// The chat service's WebSocket address for a server address: "ws" for an "http" address,
// "wss" for any other, the path "/chat/ws" and no query. The error is the URL parser's
// message, or "schéma d'URL inattendu: {address}" when the scheme cannot be changed.
std::expected<std::string, std::string> ws_url(std::string_view server_url);

// The id and label of one room of a "rooms" frame, by the rule of ent_client::room_label (a
// `name` or `title` that is not a text counts as absent); nothing for a room without a text `_id`.
std::optional<std::pair<std::string, std::string>> room_label(const nlohmann::json& room);

// The client frame of a message: {"action":"send","body":...,"roomId":...}, its keys in ascending
// byte order, the texts as given.
nlohmann::json send_frame(std::string room_id, std::string body);

// What one connection's read loop remembers between frames.
struct ReadLoopState {
  std::optional<std::string> chat_user_id;
  std::map<std::string, std::string> room_labels;
};

// Where dispatched frames go: an event with its payload as compact JSON text.
using EmitFn = std::function<void(std::string_view event, std::string payload_json)>;

// Handles one text frame: emits its event (events/catalogue.hpp), updates `state`, and hands back
// a "call-started" frame for the caller to announce. A "message" frame's `message` is emitted as it
// came, any JSON value; one without that key emits nothing. Text that is not a JSON object with a
// text `event`, and events the gateway does not know, change nothing.
std::optional<nlohmann::json> dispatch_frame(std::string_view text, ReadLoopState& state, const EmitFn& emit);

}  // namespace korvane::chat_ws
