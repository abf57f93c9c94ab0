#include "chat_ws/frames.hpp"

#include <fmt/format.h>

#include "json/record.hpp"
#include "url/url.hpp"

namespace korvane::chat_ws {

std::expected<std::string, std::string> ws_url(std::string_view server_url) {
  auto address = url::parse(server_url);
  if (!address) return std::unexpected(std::string(address.error().message()));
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
  for (const char* key : {"name", "title"}) {
    auto label = room.find(key);
    if (label != room.end() && label->is_string()) return std::pair{id->get<std::string>(), label->get<std::string>()};
  }
  return std::pair{id->get<std::string>(), std::string("Conversation")};
}

namespace {

void remember_rooms(const nlohmann::json& frame, ReadLoopState& state) {
  auto user = frame.find("userId");
  state.chat_user_id = user != frame.end() && user->is_string() ? std::optional(user->get<std::string>()) : std::nullopt;
  auto rooms = frame.find("rooms");
  if (rooms == frame.end() || !rooms->is_array()) return;
  std::map<std::string, std::string> labels;
  for (const auto& room : *rooms) {
    if (auto entry = room_label(room)) labels.insert_or_assign(std::move(entry->first), std::move(entry->second));
  }
  state.room_labels = std::move(labels);
}

}  // namespace

std::optional<nlohmann::json> dispatch_frame(std::string_view text, ReadLoopState& state, const EmitFn& emit) {
  auto frame = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!frame.is_object()) return std::nullopt;
  auto kind = frame.find("event");
  if (kind == frame.end() || !kind->is_string()) return std::nullopt;
  const std::string& event = kind->get_ref<const std::string&>();

  if (event == "message") {
    if (auto message = frame.find("message"); message != frame.end()) emit("chat-message", json::write_value(*message));
  } else if (event == "rooms") {
    remember_rooms(frame, state);
    emit("chat-rooms", json::write_value(frame));
  } else if (event == "room-updated" || event == "room-deleted") {
    emit("chat-rooms-stale", json::write_value(frame));
  } else if (event == "error") {
    emit("chat-error", json::write_value(frame));
  } else if (event == "call-started") {
    return frame;
  }
  return std::nullopt;
}

}  // namespace korvane::chat_ws
