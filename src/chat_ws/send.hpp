// The command `chat_send`: one message of the chat screen, written on the live connection as the
// client frame (frames.hpp). It needs no session: the connection carries its own.
#pragma once

#include <memory>
#include <string>

#include "chat_ws/gateway.hpp"
#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "json/describe.hpp"

namespace korvane::chat_ws {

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

// Queues the client frame of the message on the live connection, texts as received, and answers
// once the connection's writer has handed it to the WebSocket library while the connection was
// open; offline when no connection takes it or when the connection ends before that. An OK is no
// delivery: the library may still lose the frame if the connection ends before it is written, and
// the platform acknowledges none (gateway.hpp).
framework::Task<Result<void>> chat_send(ChatSendArgs args, std::shared_ptr<ChatGateway> gateway);

}  // namespace korvane::chat_ws
