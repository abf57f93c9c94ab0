// ChatGateway: the managed state through which `chat_send` reaches the live chat connection.
// It holds the sending end of the open connection's outgoing queue, or nothing while no
// connection is open. Its lock is held only to replace that end or to write one frame and
// queue it; `send` never waits for the network.
#pragma once

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "chat_ws/channel.hpp"

namespace korvane::chat_ws {

class ChatGateway {
 public:
  ChatGateway() = default;
  ChatGateway(const ChatGateway&) = delete;
  ChatGateway& operator=(const ChatGateway&) = delete;

  // Keeps the new connection's sending end; the one kept before is dropped.
  void attach(TextQueue::Sender sender);
  // Drops the kept sending end, if any.
  void detach();
  // Writes `frame` as compact JSON text and queues it. False when no connection is attached
  // or its writer has stopped; true means queued, not delivered.
  bool send(const nlohmann::json& frame);

 private:
  std::mutex mutex_;
  std::optional<TextQueue::Sender> sender_;
};

}  // namespace korvane::chat_ws
