// ChatGateway and its outgoing queue: what `send` answers and what reaches the writer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chat_ws/gateway.hpp"
#include "framework/runtime.hpp"

namespace korvane::chat_ws {
namespace {

using json = nlohmann::json;

// Everything awaited here is already there, so the task completes without suspending.
std::optional<std::string> next_of(TextQueue::Receiver& queue) {
  return framework::Runtime::get().block_on([](TextQueue::Receiver& q) -> framework::Task<std::optional<std::string>> {
    co_return co_await q.next();
  }(queue));
}

TEST(ChatGateway, SendWithoutConnectionAnswersFalse) {
  ChatGateway gateway;
  EXPECT_FALSE(gateway.send(json{{"action", "send"}}));
}

TEST(ChatGateway, SendQueuesCompactTextWithSortedKeysInOrder) {
  ChatGateway gateway;
  auto [sender, queue] = TextQueue::make();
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
  auto ends = TextQueue::make();
  gateway.attach(std::move(ends.first));
  {
    TextQueue::Receiver writer_gone = std::move(ends.second);
  }
  EXPECT_FALSE(gateway.send(json::object()));
}

TEST(ChatGateway, AStoppedQueueRefusesAndAPendingReadEnds) {
  ChatGateway gateway;
  auto [sender, queue] = TextQueue::make();
  gateway.attach(std::move(sender));
  EXPECT_TRUE(gateway.send(json::object()));
  queue.stopper().stop();
  EXPECT_FALSE(gateway.send(json::object()));
  // Queued texts are lost with a stopped writer.
  EXPECT_EQ(next_of(queue), std::nullopt);
}

TEST(ChatGateway, AttachReplacesAndDetachDropsTheSendingEnd) {
  ChatGateway gateway;
  auto first = TextQueue::make();
  auto second = TextQueue::make();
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
