/*
 * Reads the frame's fields through a lambda that yields null for a key that is missing or not a
 * text. It then builds the call from them and the read loop's room labels.
 */
#include "chat_ws/incoming_call.hpp"

namespace korvane::chat_ws {

std::optional<IncomingCall> incoming_call(const nlohmann::json& frame, const std::optional<std::string>& chat_user_id,
                                          const std::map<std::string, std::string>& room_labels) {
  auto text = [&](const char* key) -> const std::string* {
    auto it = frame.find(key);
    return it != frame.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  if (!frame.is_object()) return std::nullopt;
  const std::string* started_by = text("startedBy");
  // The user's own call, known once a "rooms" frame has told us who the user is.
  if (chat_user_id && *chat_user_id == (started_by ? *started_by : std::string())) return std::nullopt;
  const std::string* room_id = text("roomId");
  if (!room_id) return std::nullopt;
  auto label = room_labels.find(*room_id);
  auto voice = frame.find("voiceOnly");
  // A room without a label shows "Conversation". `voiceOnly` is true only for a JSON boolean true,
  // so the text "true" counts as false.
  return IncomingCall{*room_id, label != room_labels.end() ? label->second : "Conversation",
                      voice != frame.end() && voice->is_boolean() && voice->get<bool>()};
}

}  // namespace korvane::chat_ws
