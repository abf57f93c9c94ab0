// Three of the chat screen's commands: the room list, a room's latest messages and its read
// mark go to the platform over HTTP on the session's client. The fourth, `chat_send`, writes on
// the live connection and lives with it (chat_ws/send.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ent_client/records.hpp"
#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "json/describe.hpp"
#include "session/state.hpp"

namespace korvane::commands {

struct ChatMessagesArgs {
  std::string room_id;
  std::uint32_t limit = 50;  // also when the page sends null
};
constexpr auto describe(json::Tag<ChatMessagesArgs>) {
  return json::record<ChatMessagesArgs>("ChatMessagesArgs", json::required("roomId", &ChatMessagesArgs::room_id),
                                        json::defaulted("limit", &ChatMessagesArgs::limit));
}

struct ChatMarkReadArgs {
  std::string room_id;
  std::int64_t seq = 0;
};
constexpr auto describe(json::Tag<ChatMarkReadArgs>) {
  return json::record<ChatMarkReadArgs>("ChatMarkReadArgs", json::required("roomId", &ChatMarkReadArgs::room_id),
                                        json::required("seq", &ChatMarkReadArgs::seq));
}

framework::Task<Result<std::vector<ent_client::ChatRoom>>> chat_rooms(std::shared_ptr<session::SessionState> state);
framework::Task<Result<std::vector<ent_client::ChatMessage>>> chat_messages(
    ChatMessagesArgs args, std::shared_ptr<session::SessionState> state);
// Succeeds whenever a session exists and the path resolves: the platform's answer is ignored.
framework::Task<Result<void>> chat_mark_read(ChatMarkReadArgs args, std::shared_ptr<session::SessionState> state);

}  // namespace korvane::commands
