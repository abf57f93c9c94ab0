// The chat's HTTP requests against the local platform: messages, read marks and calls.
#include "chat_fixture.hpp"
#include "ent_client/client.hpp"

namespace korvane::testing {
namespace {

using ent_client::EntClient;
using json = nlohmann::json;

// "r/1 é" holds a slash, a space and a non-ASCII letter to exercise the encoding of the URL
// segment. "privee" is a dm whose members leave out the signed-in user, which the 403 case relies
// on.
class ChatRequests : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    if (IsSkipped()) return;
    platform().control("PUT", "/data/rooms", json::parse(R"([
      {"_id":"r/1 é","type":"group","name":"Maths","lastMessageAt":3,"unread":2},
      {"_id":"privee","type":"dm","title":"Claire","members":["someone-else"]}])"));
    // Three messages with seq 10, 11 and 12, stored oldest first.
    platform().control("PUT", "/data/messages", json::parse(R"({"r/1 é":[
      {"_id":"m10","roomId":"r/1 é","seq":10,"senderId":"u","body":"a","createdAt":1},
      {"_id":"m11","roomId":"r/1 é","seq":11,"senderId":"u","body":"b","createdAt":2},
      {"_id":"m12","roomId":"r/1 é","seq":12,"senderId":"u","body":"c","createdAt":3}]})"));
    auto signed_in = run(signed_in_client(platform().http_url(), kDemoLogin));
    ASSERT_TRUE(signed_in.has_value()) << signed_in.error().message();
    // The client is kept in an optional so that it exists only once sign-in has succeeded.
    client_.emplace(*signed_in);
    // Clearing the record here leaves last_request() with only the test's own requests.
    platform().control("DELETE", "/requests");
  }
  EntClient& client() { return *client_; }
  json last_request() {
    json all = platform().all_requests();
    // With nothing recorded, this returns null JSON instead of indexing an empty array.
    return all.empty() ? json() : all.back();
  }

 private:
  std::optional<EntClient> client_;
};

// The client is taken by value, so the coroutine frame keeps its own copy for as long as the
// request is suspended.
framework::Task<Result<std::vector<ent_client::ChatMessage>>> messages(EntClient client, std::string room,
                                                                       std::uint32_t limit) {
  co_return co_await client.chat_messages(std::move(room), limit);
}
framework::Task<Result<void>> mark_read(EntClient client, std::string room, std::int64_t seq) {
  co_return co_await client.chat_mark_read(std::move(room), seq);
}
framework::Task<Result<ent_client::CallTargets>> start_call(EntClient client, std::string room, bool voice_only) {
  co_return co_await client.chat_start_call(std::move(room), voice_only);
}

TEST_F(ChatRequests, MessagesComeOldestFirstWithTheRoomIdEncodedInItsSegment) {
  auto list = run(messages(client(), "r/1 é", 50));
  ASSERT_TRUE(list.has_value()) << list.error().message();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].seq, 10);
  EXPECT_EQ((*list)[2].seq, 12);
  // The id is percent-encoded per byte: "/" becomes %2F, the space %20, and "é" the UTF-8 pair
  // %C3%A9.
  EXPECT_EQ(last_request()["url"], "/chat/rooms/r%2F1%20%C3%A9/messages?limit=50");

  // A limit of 2 keeps the newest two, seq 11 and 12, still oldest first.
  auto two = run(messages(client(), "r/1 é", 2));
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].seq, 11);
  EXPECT_EQ(last_request()["url"], "/chat/rooms/r%2F1%20%C3%A9/messages?limit=2");
}

TEST_F(ChatRequests, MessageRefusalsAndUnreadableAnswers) {
  auto forbidden = run(messages(client(), "privee", 50));
  ASSERT_FALSE(forbidden.has_value());
  EXPECT_EQ(forbidden.error().message(),
            "Erreur du serveur Korvane (403): Vous n'êtes pas membre de cette conversation.");
  auto gone = run(messages(client(), "inconnue", 50));
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(), "Erreur du serveur Korvane (404): Cette conversation n'existe plus.");

  // With times set to 1, the override shapes a single answer. A 200 whose body is not JSON reads
  // as an empty list, not as an error.
  platform().control("POST", "/overrides", {{"pathPrefix", "/chat/rooms/"}, {"status", 200}, {"body", "pas du JSON"}, {"times", 1}});
  auto unreadable = run(messages(client(), "r/1 é", 50));
  ASSERT_TRUE(unreadable.has_value());
  EXPECT_TRUE(unreadable->empty());

  platform().control("POST", "/sessions/expire");
  auto expired = run(messages(client(), "r/1 é", 50));
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().kind(), AppError::Kind::NotAuthenticated);
}

TEST_F(ChatRequests, AReadMarkSucceedsWhateverThePlatformAnswers) {
  ASSERT_TRUE(run(mark_read(client(), "r/1 é", 12)).has_value());
  EXPECT_EQ(last_request()["method"], "POST");
  EXPECT_EQ(last_request()["url"], "/chat/rooms/r%2F1%20%C3%A9/read/12");
  // A negative seq is sent as it stands; nothing checks its sign.
  ASSERT_TRUE(run(mark_read(client(), "r/1 é", -3)).has_value());
  EXPECT_EQ(last_request()["url"], "/chat/rooms/r%2F1%20%C3%A9/read/-3");
  // A burst of live messages sends a mark per message: they take the kept-alive connection in turn.
  const json both = platform().all_requests();
  ASSERT_EQ(both.size(), 2u);
  // An equal connection value for both requests shows the second reused the first's kept-alive
  // connection.
  EXPECT_EQ(both[1]["connection"], both[0]["connection"]);

  // A 500, a dropped request and an expired session still count as success for a read mark.
  platform().control("POST", "/overrides", {{"pathPrefix", "/chat/rooms/"}, {"status", 500}});
  EXPECT_TRUE(run(mark_read(client(), "r/1 é", 1)).has_value());
  platform().control("DELETE", "/overrides");
  platform().control("POST", "/overrides", {{"pathPrefix", "/chat/rooms/"}, {"drop", true}});
  EXPECT_TRUE(run(mark_read(client(), "r/1 é", 1)).has_value());
  platform().control("DELETE", "/overrides");
  platform().control("POST", "/sessions/expire");
  EXPECT_TRUE(run(mark_read(client(), "r/1 é", 1)).has_value());
}

TEST_F(ChatRequests, ACallPostsItsModeAndReadsTheTargets) {
  auto targets = run(start_call(client(), "r/1 é", true));
  ASSERT_TRUE(targets.has_value()) << targets.error().message();
  // The mode and callUrl come from the platform's default call settings.
  EXPECT_EQ(targets->mode, "iframe");
  ASSERT_TRUE(targets->callUrl.has_value());
  json request = last_request();
  EXPECT_EQ(request["url"], "/chat/rooms/r%2F1%20%C3%A9/call");
  EXPECT_EQ(request["body"], R"({"voiceOnly":true})");
  EXPECT_EQ(request["headers"]["content-type"], "application/json");

  (void)run(start_call(client(), "r/1 é", false));
  EXPECT_EQ(last_request()["body"], R"({"voiceOnly":false})");
}

TEST_F(ChatRequests, CallRefusalsAndUnreadableTargets) {
  // With calls turned off in the platform settings, the server answers 501 along with its own
  // message.
  platform().control("PATCH", "/settings", {{"calls", {{"configured", false}}}});
  auto off = run(start_call(client(), "r/1 é", false));
  ASSERT_FALSE(off.has_value());
  EXPECT_EQ(off.error().message(), "Erreur du serveur Korvane (501): La visioconférence n'est pas configurée sur cet ENT.");

  // This override has no times limit, so it stays until it is deleted below, before the session is
  // expired.
  platform().control("POST", "/overrides", {{"pathPrefix", "/chat/rooms/"}, {"status", 200}, {"body", ""}});
  auto empty = run(start_call(client(), "r/1 é", false));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind(), AppError::Kind::Internal);
  EXPECT_TRUE(empty.error().message().starts_with("Erreur interne: ")) << empty.error().message();

  platform().control("DELETE", "/overrides");
  platform().control("POST", "/sessions/expire");
  auto expired = run(start_call(client(), "r/1 é", false));
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().kind(), AppError::Kind::NotAuthenticated);
}

}  // namespace
}  // namespace korvane::testing
