// The four chat commands as the page calls them: their argument rules, their answers and what
// they send.
#include <future>

#include "chat_fixture.hpp"
#include "chat_ws/channel.hpp"
#include "chat_ws/send.hpp"
#include "commands/chat.hpp"
#include "support/call.hpp"

namespace korvane::testing {
namespace {

using json = nlohmann::json;

// Each test starts with one seeded room, r1, the room id every call below names; the seeding is
// left out when the base setup has skipped the test.
class ChatCommands : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    if (IsSkipped()) return;
    platform().control("PUT", "/data/rooms", json::parse(R"([{"_id":"r1","type":"group","name":"Maths"}])"));
  }
  // A state signed in on the platform, its sign-in requests forgotten.
  std::shared_ptr<session::SessionState> signed_in() {
    // run drives the sign-in coroutine to its end. EXPECT rather than ASSERT because this helper
    // returns a value; if sign-in fails, the state keeps no session and the commands answer
    // "Aucune session active".
    auto client = run(signed_in_client(platform().http_url(), kDemoLogin));
    EXPECT_TRUE(client.has_value());
    auto state = std::make_shared<session::SessionState>();
    if (client) state->replace(session::Session{*client, ent_client::UserInfo{.userId = "u"}, platform().http_url()});
    // Clearing the record here lets urls() and all_requests().back() show only what the command
    // under test sent.
    platform().control("DELETE", "/requests");
    return state;
  }
  // Lists the url of each recorded request, in the order recorded, as a JSON array so that a whole
  // sequence compares in one EXPECT.
  json urls() {
    json out = json::array();
    for (const auto& r : platform().all_requests()) out.push_back(r["url"]);
    return out;
  }
};

// Room r1 has no messages seeded, so each accepted call answers "[]". A null limit is read like an
// absent one (50), and 0 is sent through as limit=0, not replaced by the default.
TEST_F(ChatCommands, MessagesLimitDefaultsToFiftyAndIsCheckedBeforeAnyRequest) {
  auto state = signed_in();
  EXPECT_EQ(call(commands::chat_messages, "chat_messages", state, {{"roomId", "r1"}}), "[]");
  EXPECT_EQ(call(commands::chat_messages, "chat_messages", state, {{"roomId", "r1"}, {"limit", nullptr}}), "[]");
  EXPECT_EQ(call(commands::chat_messages, "chat_messages", state, {{"roomId", "r1"}, {"limit", 10}}), "[]");
  EXPECT_EQ(call(commands::chat_messages, "chat_messages", state, {{"roomId", "r1"}, {"limit", 0}}), "[]");
  EXPECT_EQ(urls(), json({"/chat/rooms/r1/messages?limit=50", "/chat/rooms/r1/messages?limit=50",
                          "/chat/rooms/r1/messages?limit=10", "/chat/rooms/r1/messages?limit=0"}));
  // With the record emptied, the final urls().empty() proves that the refused calls below sent no
  // request.
  platform().control("DELETE", "/requests");
  // Each is refused at the argument check: -1 is negative, "10" is text, 1.5 is not whole, and
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value.
  for (const json& limit : {json(-1), json("10"), json(1.5), json(4294967296)}) {
    auto refused = call(commands::chat_messages, "chat_messages", state, {{"roomId", "r1"}, {"limit", limit}});
    ASSERT_FALSE(refused.has_value()) << limit;
    // The error is JSON-encoded text, hence the leading quote.
    EXPECT_TRUE(refused.error().starts_with("\"invalid args `limit` for command `chat_messages`")) << refused.error();
  }
  auto no_room = call(commands::chat_messages, "chat_messages", state, json::object());
  ASSERT_FALSE(no_room.has_value());
  EXPECT_TRUE(no_room.error().find("roomId") != std::string::npos) << no_room.error();
  EXPECT_TRUE(urls().empty());
}

// A state that was never given a session: all three commands answer the same error, and the
// platform records no request at all.
TEST_F(ChatCommands, WithoutSessionNothingIsSent) {
  auto state = std::make_shared<session::SessionState>();
  const Reply none = std::unexpected(std::string("\"Aucune session active\""));
  EXPECT_EQ(call(commands::chat_rooms, "chat_rooms", state), none);
  EXPECT_EQ(call(commands::chat_messages, "chat_messages", state, {{"roomId", "r1"}}), none);
  EXPECT_EQ(call(commands::chat_mark_read, "chat_mark_read", state, {{"roomId", "r1"}, {"seq", 3}}), none);
  EXPECT_TRUE(platform().all_requests().empty());
}

// The room list says whether the platform gave the rooms: an answer that is not the rooms is an empty list the
// screen must not read as "no conversation".
TEST_F(ChatCommands, RoomsSayWhetherThePlatformGaveThem) {
  auto state = signed_in();
  const json html = {{"content-type", "text/html; charset=utf-8"}};
  const struct {
    const char* what;
    json answer;  // the override of "/chat/rooms", or null for the platform's own answer
    Reply expected;
  } cases[] = {
      {"the rooms", nullptr,
       R"({"rooms":[{"_id":"r1","type":"group","title":null,"name":"Maths","lastMessageAt":0,"unread":0}],"answered":true})"},
      {"an empty list", {{"status", 200}, {"body", json::array()}}, R"({"rooms":[],"answered":true})"},
      {"a 503",
       {{"status", 503}, {"body", "<h1>Maintenance</h1>"}, {"headers", html}},
       R"({"rooms":[],"answered":false})"},
      {"a page served as 200",
       {{"status", 200}, {"body", "<h1>Maintenance</h1>"}, {"headers", html}},
       R"({"rooms":[],"answered":false})"},
      {"a 401", {{"status", 401}, {"body", ""}}, std::unexpected(std::string("\"Aucune session active\""))},
  };
  for (const auto& c : cases) {
    // Each case first removes the previous case's override, so at most one override shapes the
    // answer.
    platform().control("DELETE", "/overrides");
    if (!c.answer.is_null()) {
      json answer = c.answer;
      answer["pathPrefix"] = "/chat/rooms";
      platform().control("POST", "/overrides", answer);
    }
    // The 401 case answers like a missing session, not as an unanswered list.
    EXPECT_EQ(call(commands::chat_rooms, "chat_rooms", state), c.expected) << c.what;
  }
  platform().control("DELETE", "/overrides");
  // A request dropped before any answer is an error, "Erreur réseau: ...", not a list with
  // answered false.
  platform().control("POST", "/overrides", {{"pathPrefix", "/chat/rooms"}, {"drop", true}});
  auto unreachable = call(commands::chat_rooms, "chat_rooms", state);
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_TRUE(unreachable.error().starts_with("\"Erreur réseau: ")) << unreachable.error();
  platform().control("DELETE", "/overrides");
}

TEST_F(ChatCommands, ReadMarks) {
  auto state = signed_in();

  // 9007199254740993 is 2^53 + 1, which a double cannot hold. The URL shows that it reaches the
  // platform exactly, and the answer is JSON null.
  EXPECT_EQ(call(commands::chat_mark_read, "chat_mark_read", state, {{"roomId", "r1"}, {"seq", 9007199254740993}}),
            "null");
  EXPECT_EQ(platform().all_requests().back()["url"], "/chat/rooms/r1/read/9007199254740993");
  // Even after the session expires, the mark still answers null; only a text seq is refused.
  platform().control("POST", "/sessions/expire");
  EXPECT_EQ(call(commands::chat_mark_read, "chat_mark_read", state, {{"roomId", "r1"}, {"seq", 1}}), "null");
  auto text_seq = call(commands::chat_mark_read, "chat_mark_read", state, {{"roomId", "r1"}, {"seq", "1"}});
  ASSERT_FALSE(text_seq.has_value());
  EXPECT_TRUE(text_seq.error().starts_with("\"invalid args `seq` for command `chat_mark_read`")) << text_seq.error();
}

// Plays the connection's writer for one frame: keeps its text, then says it left or drops it.
framework::Task<void> write_one(chat_ws::OutgoingQueue::Receiver& queue, std::promise<std::string>& text, bool leaves) {
  // A null frame means the queue ended with nothing to write, and it is recorded as empty text.
  auto frame = co_await queue.next();
  text.set_value(frame ? frame->text : "");
  // Pushing true on handed is what releases chat_send with null. When leaves is false, nothing is
  // pushed, and chat_send answers offline.
  if (frame && leaves) frame->handed.push(true);
}

TEST_F(ChatCommands, SendAnswersOnceTheFrameLeftOrOfflineWhenItCannot) {
  const Reply offline(std::unexpected(
      std::string("\"Erreur interne: La messagerie instantanée est hors ligne : le message n'a pas été envoyé.\"")));
  // The gateway has no outgoing queue attached, so the send answers offline at once.
  auto gateway = std::make_shared<chat_ws::ChatGateway>();
  EXPECT_EQ(call(chat_ws::chat_send, "chat_send", gateway, {{"roomId", "r1"}, {"body", "Bonjour"}}), offline);

  // The first end goes to the gateway as the sending side; the second is what write_one reads,
  // standing for the connection's writer.
  auto ends = chat_ws::OutgoingQueue::make();
  gateway->attach(std::move(ends.first));
  std::promise<std::string> sent;
  framework::spawn(write_one(ends.second, sent, true));
  // Spaces in roomId and an empty body pass unchanged. The frame's keys come out in alphabetical
  // order.
  EXPECT_EQ(call(chat_ws::chat_send, "chat_send", gateway, {{"roomId", " r1 "}, {"body", ""}}), "null");
  // get() blocks until write_one has recorded the frame.
  EXPECT_EQ(sent.get_future().get(), R"({"action":"send","body":"","roomId":" r1 "})");

  // Queued, but the connection ended before the writer put it on the socket.
  std::promise<std::string> dropped;
  framework::spawn(write_one(ends.second, dropped, false));
  EXPECT_EQ(call(chat_ws::chat_send, "chat_send", gateway, {{"roomId", "r1"}, {"body", "perdu"}}), offline);
  EXPECT_EQ(dropped.get_future().get(), R"({"action":"send","body":"perdu","roomId":"r1"})");
}

}  // namespace
}  // namespace korvane::testing
