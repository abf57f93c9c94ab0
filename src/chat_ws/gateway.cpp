#include "chat_ws/gateway.hpp"

#include "json/record.hpp"

namespace korvane::chat_ws {

void ChatGateway::attach(TextQueue::Sender sender) {
  std::optional<TextQueue::Sender> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(sender_, std::move(sender));
  }
  // `previous` goes away outside the lock.
}

void ChatGateway::detach() {
  std::optional<TextQueue::Sender> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(sender_, std::nullopt);
  }
}

bool ChatGateway::send(const nlohmann::json& frame) {
  std::lock_guard lock(mutex_);
  if (!sender_) return false;
  return sender_->push(json::write_value(frame));
}

}  // namespace korvane::chat_ws
