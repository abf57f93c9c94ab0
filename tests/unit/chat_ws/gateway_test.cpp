// ChatGateway and its outgoing queue: what `send` answers, what reaches the writer, and what
// a frame's receipt says.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chat_ws/gateway.hpp"
#include "framework/runtime.hpp"

namespace korvane::chat_ws {
namespace {

using json = nlohmann::json;

// Everything awaited here is already there, so the tasks complete without suspending.
std::optional<OutgoingFrame> frame_of(OutgoingQueue::Receiver& queue) {
  return framework::Runtime::get().block_on(
      [](OutgoingQueue::Receiver& q) -> framework::Task<std::optional<OutgoingFrame>> { co_return co_await q.next(); }(
          queue));
}
std::optional<std::string> next_of(OutgoingQueue::Receiver& queue) {
  auto frame = frame_of(queue);
  if (!frame) return std::nullopt;
  return frame->text;
}
bool handed(Receipt& receipt) { return framework::Runtime::get().block_on(receipt.handed()); }

TEST(ChatGateway, SendWithoutConnectionAnswersFalse) {
  ChatGateway gateway;
  EXPECT_FALSE(gateway.send(json{{"action", "send"}}));
}

TEST(ChatGateway, SendQueuesCompactTextWithSortedKeysInOrder) {
  ChatGateway gateway;
  auto [sender, queue] = OutgoingQueue::make();
  gateway.attach(std::move(sender));
  json frame;
  frame["roomId"] = "r 1";
  frame["body"] = "Bonjour \"à\" tous\n";
  frame["action"] = "send";
  EXPECT_TRUE(gateway.send(frame));
  json empty_body = frame;
  empty_body["body"] = "";
  EXPECT_TRUE(gateway.send(empty_body));
  EXPECT_EQ(next_of(queue), R"({"action":"send","body":"Bonjour \"à\" tous\n","roomId":"r 1"})");
  EXPECT_EQ(next_of(queue), R"({"action":"send","body":"","roomId":"r 1"})");
}

TEST(ChatGateway, SendAnswersFalseOnceTheWriterHasStopped) {
  ChatGateway gateway;
  auto ends = OutgoingQueue::make();
  gateway.attach(std::move(ends.first));
  {
    OutgoingQueue::Receiver writer_gone = std::move(ends.second);
  }
  EXPECT_FALSE(gateway.send(json::object()));
}

TEST(ChatGateway, AStoppedQueueRefusesAndAPendingReadEnds) {
  ChatGateway gateway;
  auto [sender, queue] = OutgoingQueue::make();
  gateway.attach(std::move(sender));
  auto queued = gateway.send(json::object());
  ASSERT_TRUE(queued);
  queue.stopper().stop();
  EXPECT_FALSE(gateway.send(json::object()));
  // Queued texts are lost with a stopped writer, and their senders hear of it.
  EXPECT_EQ(next_of(queue), std::nullopt);
  EXPECT_FALSE(handed(*queued));
}

TEST(ChatGateway, AReceiptSaysWhetherItsFrameLeft) {
  ChatGateway gateway;
  auto [sender, queue] = OutgoingQueue::make();
  gateway.attach(std::move(sender));
  auto sent = gateway.send(json(1));
  auto dropped = gateway.send(json(2));
  ASSERT_TRUE(sent && dropped);
  auto first = frame_of(queue);
  ASSERT_TRUE(first);
  first->handed.push(true);
  EXPECT_TRUE(handed(*sent));
  // The writer took the second frame and ended without writing it.
  { auto second = frame_of(queue); }
  EXPECT_FALSE(handed(*dropped));
}

TEST(ChatGateway, AttachReplacesAndDetachDropsTheSendingEnd) {
  ChatGateway gateway;
  auto first = OutgoingQueue::make();
  auto second = OutgoingQueue::make();
  gateway.attach(std::move(first.first));
  gateway.attach(std::move(second.first));
  // The first queue lost its last sending end: its reader sees the end.
  EXPECT_EQ(next_of(first.second), std::nullopt);
  EXPECT_TRUE(gateway.send(json(1)));
  EXPECT_EQ(next_of(second.second), "1");
  gateway.detach();
  EXPECT_FALSE(gateway.send(json(2)));
  EXPECT_EQ(next_of(second.second), std::nullopt);
}

}  // namespace
}  // namespace korvane::chat_ws
