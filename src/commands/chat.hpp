// The four chat commands of the chat screen: the room list, a room's latest messages and its
// read mark go to the platform over HTTP on the session's client; `chat_send` hands one frame
// to the live connection and never looks at the session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chat_ws/gateway.hpp"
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

struct ChatSendArgs {
  std::string room_id;
  std::string body;
};
constexpr auto describe(json::Tag<ChatSendArgs>) {
  return json::record<ChatSendArgs>("ChatSendArgs", json::required("roomId", &ChatSendArgs::room_id),
                                    json::required("body", &ChatSendArgs::body));
}

// What `chat_send` answers when no live connection takes the frame.
inline constexpr const char* kChatOfflineText =
    "La messagerie instantanée est hors ligne : le message n'a pas été envoyé.";

framework::Task<Result<std::vector<ent_client::ChatRoom>>> chat_rooms(std::shared_ptr<session::SessionState> state);
framework::Task<Result<std::vector<ent_client::ChatMessage>>> chat_messages(
    ChatMessagesArgs args, std::shared_ptr<session::SessionState> state);
// Succeeds whenever a session exists and the path resolves: the platform's answer is ignored.
framework::Task<Result<void>> chat_mark_read(ChatMarkReadArgs args, std::shared_ptr<session::SessionState> state);
// Queues {"action":"send","body":...,"roomId":...} on the live connection, texts as received,
// and answers once the connection's writer has put it on the socket; offline when no
// connection takes it or when the connection ends before it is written.
framework::Task<Result<void>> chat_send(ChatSendArgs args, std::shared_ptr<chat_ws::ChatGateway> gateway);

}  // namespace korvane::commands
