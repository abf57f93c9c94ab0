/*
 * Builds the chat connection's outgoing address and frames, and handles each incoming frame.
 * `dispatch_frame` parses one text frame and picks its route by the `event` text, emitting through
 * an `EmitSink` that wraps the caller's function. A "rooms" frame also refreshes the
 * `ReadLoopState` through `remember_rooms` and `room_label`. A "call-started" frame is handed back
 * unemitted for the caller to announce.
 */
#include "chat_ws/frames.hpp"

#include <fmt/format.h>

#include "ent_client/room_label.hpp"
#include "events/catalogue.hpp"
#include "url/url.hpp"

namespace korvane::chat_ws {

std::expected<std::string, std::string> ws_url(std::string_view server_url) {
  auto address = url::parse(server_url);
  if (!address) return std::unexpected(std::string(address.error().message()));
  // Only an exact "http" scheme gives "ws". Every other scheme, such as "https", gives "wss", and
  // `set_protocol` may still refuse the change.
  const char* scheme = address->scheme() == "http" ? "ws" : "wss";
  if (!address->set_protocol(scheme)) return std::unexpected(fmt::format("schéma d'URL inattendu: {}", server_url));
  address->set_pathname("/chat/ws");
  address->set_search("");
  return address->href();
}

std::optional<std::pair<std::string, std::string>> room_label(const nlohmann::json& room) {
  if (!room.is_object()) return std::nullopt;
  auto id = room.find("_id");
  if (id == room.end() || !id->is_string()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto value = room.find(key);
    if (value == room.end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  };
  // A `name` or `title` that is missing or not a text reaches the shared rule as nothing.
  return std::pair{id->get<std::string>(), ent_client::room_label(text("name"), text("title"))};
}

nlohmann::json send_frame(std::string room_id, std::string body) {
  return {{"action", "send"}, {"roomId", std::move(room_id)}, {"body", std::move(body)}};
}

namespace {

// The read loop's emit function as a sink of the event route.
struct EmitSink {
  // Holds a reference, so the sink is valid only while `dispatch_frame`'s `emit` is alive.
  const EmitFn& emit_fn;
  void emit(std::string event, std::string payload_json) const { emit_fn(event, std::move(payload_json)); }
};

// A frame passed on whole: its event, and every other key as it came.
events::ChatFrame whole(nlohmann::json frame, std::string event) {
  // The key is taken out of the JSON and carried as the `ChatFrame`'s separate event text. The
  // frame came by value, so this does not alter the caller's text.
  frame.erase("event");
  return events::ChatFrame{std::move(event), std::move(frame)};
}

void remember_rooms(const nlohmann::json& frame, ReadLoopState& state) {
  auto user = frame.find("userId");
  // Reset on every "rooms" frame: one without a text `userId` clears an id learned earlier.
  state.chat_user_id = user != frame.end() && user->is_string() ? std::optional(user->get<std::string>()) : std::nullopt;
  auto rooms = frame.find("rooms");
  // Without a `rooms` array the old labels stay, though the user id has already been replaced.
  if (rooms == frame.end() || !rooms->is_array()) return;
  std::map<std::string, std::string> labels;
  for (const auto& room : *rooms) {
    // Rooms without a text `_id` are skipped. With a repeated id, the later room's label wins.
    if (auto entry = room_label(room)) labels.insert_or_assign(std::move(entry->first), std::move(entry->second));
  }
  // The whole map is replaced, so a room absent from this frame loses its label.
  state.room_labels = std::move(labels);
}

}  // namespace

std::optional<nlohmann::json> dispatch_frame(std::string_view text, ReadLoopState& state, const EmitFn& emit) {
  // Bad text gives a discarded value rather than an exception, and `is_object` rejects it.
  auto frame = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!frame.is_object()) return std::nullopt;
  auto kind = frame.find("event");
  if (kind == frame.end() || !kind->is_string()) return std::nullopt;
  std::string event = kind->get<std::string>();
  EmitSink sink{emit};

  if (event == "message") {
    // The message goes on as the platform sent it, whatever it holds; the page takes what it reads.
    if (auto message = frame.find("message"); message != frame.end())
      events::emit(sink, events::chat_message, *message);
  } else if (event == "rooms") {
    // The state is updated before `frame` is moved into the emitted payload.
    remember_rooms(frame, state);
    events::emit(sink, events::chat_rooms, whole(std::move(frame), std::move(event)));
  } else if (event == "room-updated" || event == "room-deleted") {
    events::emit(sink, events::chat_rooms_stale, whole(std::move(frame), std::move(event)));
  } else if (event == "error") {
    events::emit(sink, events::chat_error, whole(std::move(frame), std::move(event)));
  } else if (event == "call-started") {
    return frame;
  }
  // Unknown events and a "message" frame without `message` end here with nothing done.
  return std::nullopt;
}

}  // namespace korvane::chat_ws
