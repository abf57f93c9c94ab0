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

// The room list as the chat screen gets it: the rooms in the platform's order, and whether the
// platform gave them. A status or a body that is not the rooms (a 503, a maintenance page) is an
// empty list that was not answered, so that the screen does not read it as "no conversation".
struct ChatRoomList {
  std::vector<ent_client::ChatRoom> rooms;
  bool answered = false;
};
constexpr auto describe(json::Tag<ChatRoomList>) {
  return json::record<ChatRoomList>("ChatRoomList", json::required("rooms", &ChatRoomList::rooms),
                                    json::required("answered", &ChatRoomList::answered));
}

// `NotAuthenticated` without a session and on a 401, `Network` when the platform cannot be reached.
framework::Task<Result<ChatRoomList>> chat_rooms(std::shared_ptr<session::SessionState> state);
framework::Task<Result<std::vector<ent_client::ChatMessage>>> chat_messages(
    ChatMessagesArgs args, std::shared_ptr<session::SessionState> state);
// Succeeds whenever a session exists and the path resolves: the platform's answer is ignored.
framework::Task<Result<void>> chat_mark_read(ChatMarkReadArgs args, std::shared_ptr<session::SessionState> state);

}  // namespace korvane::commands
