// ChatGateway: the managed state through which `chat_send` reaches the live chat connection.
// It holds the sending end of the open connection's outgoing queue, or nothing while no
// connection is open. Its lock is held only to replace that end or to write one frame and
// queue it; `send` never waits for the network. What the sender awaits instead is the frame's
// receipt: the writer answers it once the frame is on the socket, and a frame that the
// connection's end leaves unsent answers it false, so that no message is reported sent and
// then lost.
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
  // True once the writer has handed the frame to the socket; false when it was dropped unsent.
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
