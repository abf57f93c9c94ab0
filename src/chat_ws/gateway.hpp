// ChatGateway: the managed state through which `chat_send` reaches the live chat connection.
// It holds the sending end of the open connection's outgoing queue, or nothing while no
// connection is open. Its lock is held only to replace that end or to write one frame and
// queue it; `send` never waits for the network. What the sender awaits instead is the frame's
// receipt: the writer answers it true once it has handed the frame to the WebSocket library
// while the connection was open, and false for a frame that the connection's end left in our
// queue. True is all that an OK from `chat_send` guarantees. The library may still hold the
// frame in its own queue, waiting for the socket to take it, and a connection that ends
// before then loses it, unreported: the platform acknowledges no frame, so no client can tell.
#pragma once

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "chat_ws/channel.hpp"
#include "framework/task.hpp"

namespace korvane::chat_ws {

// The answer to one queued frame.
class Receipt {
 public:
  explicit Receipt(HandOff::Receiver receiver) : receiver_(std::move(receiver)) {}
  // True once the writer has handed the frame to the WebSocket library on an open connection
  // (not a delivery: see above); false when it was dropped before that.
  framework::Task<bool> handed();

 private:
  HandOff::Receiver receiver_;
};

class ChatGateway {
 public:
  ChatGateway() = default;
  ChatGateway(const ChatGateway&) = delete;
  ChatGateway& operator=(const ChatGateway&) = delete;

  // Keeps the new connection's sending end; the one kept before is dropped.
  void attach(OutgoingQueue::Sender sender);
  // Drops the kept sending end, if any.
  void detach();
  // Writes `frame` as compact JSON text and queues it. Nothing when no connection is attached
  // or its writer has stopped; a receipt means queued, and the receipt says whether it left.
  std::optional<Receipt> send(const nlohmann::json& frame);

 private:
  std::mutex mutex_;
  std::optional<OutgoingQueue::Sender> sender_;
};

}  // namespace korvane::chat_ws
