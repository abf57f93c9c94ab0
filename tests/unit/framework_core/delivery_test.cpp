#include "framework/delivery.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane::framework {
namespace {

PageMessage event(std::string name, std::string payload) {
  return {.event = std::move(name), .payload_json = std::move(payload)};
}
PageMessage callback(std::string window, std::uint64_t id, std::string payload) {
  return {.window = std::move(window), .callback = id, .payload_json = std::move(payload)};
}
PageMessage answer(std::string window, std::string call, std::string envelope) {
  return {.window = std::move(window), .payload_json = std::move(envelope), .call = std::move(call)};
}

TEST(PageDelivery, EachWindowGetsOneScriptWithItsEventsCallbacksAndAnswersInOrder) {
  const ListenerTable listeners{
      {"chat-message", {{1, "main", 10}, {2, "main", 11}, {3, "other", 12}}},
      {"chat-connection", {{4, "main", 13}}},
  };
  const auto scripts = delivery_scripts(
      {event("chat-message", R"({"_id":"a"})"), callback("main", 7, "1"), event("unheard", "null"),
       event("chat-connection", "true"), answer("main", "k1.3", R"({"ok":{"b":1,"a":"\u2028"}})"),
       event("chat-message", R"({"_id":"b"})")},
      listeners);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts.at("main"),
            "if(window.__korvane){const k=window.__korvane;"
            R"(k.__dispatch("chat-message",{"_id":"a"},[[1,10],[2,11]]);)"
            "k.__callback(7,1);"
            R"(k.__dispatch("chat-connection",true,[[4,13]]);)"
            // A late answer goes as the text of its envelope, which the page parses as it does a reply.
            R"(k.__answer("k1.3","{\"ok\":{\"b\":1,\"a\":\"\\u2028\"}}");)"
            R"(k.__dispatch("chat-message",{"_id":"b"},[[1,10],[2,11]]);)"
            "}");
  EXPECT_EQ(scripts.at("other"),
            "if(window.__korvane){const k=window.__korvane;"
            R"(k.__dispatch("chat-message",{"_id":"a"},[[3,12]]);)"
            R"(k.__dispatch("chat-message",{"_id":"b"},[[3,12]]);)"
            "}");
  EXPECT_TRUE(delivery_scripts({event("unheard", "null")}, listeners).empty());
}

// A held event handed to a listener that came later reaches that listener alone, in its window's script
// among the rest; one whose listener has gone meanwhile reaches nobody.
TEST(PageDelivery, AnEventForOneListenerReachesItAlone) {
  const ListenerTable listeners{{"incoming-call", {{1, "main", 10}, {2, "main", 11}, {3, "other", 12}}}};
  auto for_listener = [](std::uint64_t id) {
    PageMessage m = event("incoming-call", R"({"room_id":"r"})");
    m.listener = id;
    return m;
  };
  const auto scripts = delivery_scripts({for_listener(2), for_listener(9), event("incoming-call", "null")}, listeners);
  EXPECT_EQ(scripts.at("main"),
            "if(window.__korvane){const k=window.__korvane;"
            R"(k.__dispatch("incoming-call",{"room_id":"r"},[[2,11]]);)"
            R"(k.__dispatch("incoming-call",null,[[1,10],[2,11]]);)"
            "}");
  EXPECT_EQ(scripts.at("other"),
            "if(window.__korvane){const k=window.__korvane;"
            R"(k.__dispatch("incoming-call",null,[[3,12]]);)"
            "}");
}

TEST(PageDelivery, TheFirstMessageSchedulesADeliveryWhichTakesTheOldestAndNothingIsLostAcrossThreads) {
  PageMailbox box;
  EXPECT_TRUE(box.put(event("a", "1")));
  EXPECT_FALSE(box.put(event("a", "2")));
  EXPECT_FALSE(box.put(event("a", "3")));
  // A delivery takes at most so many; the rest stay, in order, for the next.
  const auto first = box.take(2);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].payload_json, "2");
  EXPECT_EQ(box.take(2).size(), 1u);
  EXPECT_TRUE(box.take_all().empty());
  EXPECT_TRUE(box.put(event("a", "4")));
  EXPECT_EQ(box.take_all().size(), 1u);

  // Two threads put while this one delivers: every message arrives once, each thread's in its order.
  constexpr int kEach = 20000;
  int scheduled = 0;
  std::vector<PageMessage> seen;
  std::atomic<int> done = 0;
  auto producer = [&](std::string name) {
    for (int i = 0; i < kEach; ++i) box.put(event(name, std::to_string(i)));
    ++done;
  };
  std::jthread a(producer, "a"), b(producer, "b");
  while (done < 2 || scheduled == 0) {
    auto batch = box.take_all();
    if (!batch.empty()) ++scheduled;
    seen.insert(seen.end(), batch.begin(), batch.end());
    if (done == 2 && batch.empty()) break;
  }
  for (auto& m : box.take_all()) seen.push_back(m);
  ASSERT_EQ(seen.size(), 2u * kEach);
  int next_a = 0, next_b = 0;
  for (const auto& m : seen) EXPECT_EQ(m.payload_json, std::to_string(m.event == "a" ? next_a++ : next_b++));
}

}  // namespace
}  // namespace korvane::framework
