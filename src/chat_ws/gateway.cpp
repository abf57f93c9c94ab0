/*
 * One mutex guards the kept sender. `attach` and `detach` swap it, and `send` serializes and
 * pushes a frame under that same lock. Each frame carries a hand-off channel whose answer
 * `Receipt` awaits.
 */
#include "chat_ws/gateway.hpp"

#include "json/record.hpp"

namespace korvane::chat_ws {

framework::Task<bool> Receipt::handed() {
  std::optional<bool> answer = co_await receiver_.next();
  // A channel that closes without an answer yields nothing, which counts as not handed.
  co_return answer.value_or(false);
}

void ChatGateway::attach(OutgoingQueue::Sender sender) {
  std::optional<OutgoingQueue::Sender> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(sender_, std::move(sender));
  }
  // `previous` goes away outside the lock.
}

void ChatGateway::detach() {
  std::optional<OutgoingQueue::Sender> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(sender_, std::nullopt);
  }
}

std::optional<Receipt> ChatGateway::send(const nlohmann::json& frame) {
  auto [handed, receipt] = HandOff::make();
  {
    std::lock_guard lock(mutex_);
    // When the push fails, the hand-off pair is dropped and no receipt is given.
    if (!sender_ || !sender_->push(OutgoingFrame{json::write_value(frame), std::move(handed)})) return std::nullopt;
  }
  return Receipt(std::move(receipt));
}

}  // namespace korvane::chat_ws
