// A platform that closes a kept-alive connection as a request arrives on it, before a byte of an
// answer: the requests that may reach it twice (the timetable, a read mark, the sign-in) are sent
// again, once, on a new connection; a call start never is, nor a request whose answer had begun.
#include <gtest/gtest.h>

#include "chat/chat_fixture.hpp"
#include "dashboard/builder.hpp"
#include "session/state.hpp"
#include "support/platform_test.hpp"

namespace korvane::testing {
namespace {

using ent_client::EntClient;
using json = nlohmann::json;

framework::Task<Result<session::Session>> sign_in(std::string server) {
  auto client = co_await signed_in_client(server, kDemoLogin);
  if (!client) co_return std::unexpected(client.error());
  auto user = co_await client->userinfo();
  if (!user) co_return std::unexpected(user.error());
  co_return session::Session{*client, std::move(*user), server};
}

framework::Task<Result<void>> sign_in_again(EntClient client) {
  co_return co_await client.login(kDemoLogin, kDemoPassword);
}
framework::Task<Result<void>> mark_read(EntClient client, std::string room, std::int64_t seq) {
  co_return co_await client.chat_mark_read(std::move(room), seq);
}
framework::Task<Result<ent_client::CallTargets>> start_call(EntClient client, std::string room) {
  co_return co_await client.chat_start_call(std::move(room), false);
}

class ClosedKeptAliveConnection : public PlatformTest {
 protected:
  // A session whose client holds an idle kept-alive connection (its profile request's).
  std::shared_ptr<session::SessionState> signed_in(const std::string& server) {
    auto session = run(sign_in(server));
    EXPECT_TRUE(session.has_value()) << session.error().message();
    auto state = std::make_shared<session::SessionState>();
    if (session) state->replace(std::move(*session));
    return state;
  }
  void close_reused() { platform().control("PATCH", "/settings", {{"connections", {{"closeReused", true}}}}); }
  json requests_under(const std::string& prefix) { return platform().control("GET", "/requests?pathPrefix=" + prefix); }
  // The first request under `prefix` came over the connection of the request logged just before it.
  void expect_over_a_kept_alive_connection(const std::string& prefix) {
    json all = platform().all_requests();
    for (std::size_t i = 1; i < all.size(); ++i) {
      if (!all[i]["path"].get<std::string>().starts_with(prefix)) continue;
      EXPECT_EQ(all[i]["connection"], all[i - 1]["connection"]) << all.dump();
      return;
    }
    ADD_FAILURE() << "no request under " << prefix;
  }
};

// Each request after a connection's first meets a closed connection; the dashboard still has all it
// had, its timetable sent a second time on a connection of its own, build after build.
TEST_F(ClosedKeptAliveConnection, EveryBuildKeepsItsNextCourseOverHttpAndHttps) {
  for (const std::string& server : {platform().http_url(), platform().https_url()}) {
    SCOPED_TRACE(server);
    platform().reset();
    platform().control("POST", "/demo-data");
    auto state = signed_in(server);
    close_reused();
    platform().control("DELETE", "/requests");
    for (int build = 0; build < 3; ++build) {
      auto built = run(dashboard::build_dashboard(*state));
      ASSERT_TRUE(built.has_value()) << built.error().message();
      EXPECT_TRUE(built->next_course.has_value()) << "build " << build;
      EXPECT_FALSE(built->homework.empty());
      EXPECT_FALSE(built->notifications.empty());
      EXPECT_FALSE(built->chat_rooms.empty());
    }
    json courses = requests_under("/edt/");
    ASSERT_EQ(courses.size(), 6u) << courses.dump();
    for (std::size_t i = 0; i < courses.size(); i += 2) {
      const json &closed = courses[i], &again = courses[i + 1];
      EXPECT_TRUE(closed.value("closedReused", false));
      EXPECT_EQ(again["status"], 200);
      EXPECT_NE(again["connection"], closed["connection"]);
      EXPECT_EQ(again["body"], closed["body"]);
      EXPECT_EQ(again["headers"]["content-type"], "application/json");
      EXPECT_EQ(again["cookies"], closed["cookies"]);
    }
  }
}

TEST_F(ClosedKeptAliveConnection, AReadMarkArrivesAndASignInSucceeds) {
  platform().control("PUT", "/data/rooms", json::parse(R"([{"_id":"r1","type":"group","name":"Maths","unread":3}])"));
  platform().control("PUT", "/data/messages", json::parse(R"({"r1":[
      {"_id":"m10","roomId":"r1","seq":10,"senderId":"other","body":"a","createdAt":1},
      {"_id":"m11","roomId":"r1","seq":11,"senderId":"other","body":"b","createdAt":2},
      {"_id":"m12","roomId":"r1","seq":12,"senderId":"other","body":"c","createdAt":3}]})"));
  auto client = run(signed_in_client(platform().http_url(), kDemoLogin));
  ASSERT_TRUE(client.has_value()) << client.error().message();
  close_reused();

  ASSERT_TRUE(run(mark_read(*client, "r1", 11)).has_value());
  EXPECT_EQ(platform().control("GET", "/data/rooms")[0]["unread"], 1);
  json marks = requests_under("/chat/rooms/r1/read/11");
  ASSERT_EQ(marks.size(), 2u) << marks.dump();
  EXPECT_TRUE(marks[0].value("closedReused", false));
  EXPECT_EQ(marks[1]["status"], 200);

  // A sign-in that reaches the platform twice only opens a second session: it is sent again too.
  auto again = run(sign_in_again(*client));
  EXPECT_TRUE(again.has_value()) << again.error().message();
  json logins = requests_under("/auth/login");
  ASSERT_EQ(logins.size(), 3u) << logins.dump();
  EXPECT_TRUE(logins[1].value("closedReused", false));
  EXPECT_EQ(logins[2]["status"], 302);
  EXPECT_EQ(logins[2]["body"], logins[1]["body"]);
}

// A call that reached the platform twice would ring the room twice: it takes a connection of its
// own, and a failure there is the caller's.
TEST_F(ClosedKeptAliveConnection, ACallStartIsNeverSentAgain) {
  platform().control("PUT", "/data/rooms", json::parse(R"([{"_id":"r1","type":"group","name":"Maths"}])"));
  auto client = run(signed_in_client(platform().http_url(), kDemoLogin));
  ASSERT_TRUE(client.has_value()) << client.error().message();
  close_reused();
  platform().control("POST", "/overrides", {{"path", "/chat/rooms/r1/call"}, {"drop", true}});

  auto call = run(start_call(*client, "r1"));
  ASSERT_FALSE(call.has_value());
  EXPECT_EQ(call.error().kind(), AppError::Kind::Network);
  json all = platform().all_requests();
  ASSERT_EQ(all.size(), 2u) << all.dump();
  EXPECT_EQ(all[1]["path"], "/chat/rooms/r1/call");
  EXPECT_NE(all[1]["connection"], all[0]["connection"]);
}

// Only a connection that failed before a byte of an answer is worth a second sending, and only one.
TEST_F(ClosedKeptAliveConnection, NotAfterAnAnswerBeganAndNeverTwice) {
  struct Case {
    const char* what;
    json override_;
    std::size_t sendings;
  };
  const Case cases[] = {
      {"a status line cut short", {{"drop", "in-status"}}, 1},
      {"a head, then a body cut short", {{"drop", "after-headers"}, {"status", 200}, {"body", json::array()}}, 1},
      {"closed again on the new connection", {{"drop", true}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform().reset();
    platform().control("POST", "/demo-data");
    auto state = signed_in(platform().http_url());
    json override_ = c.override_;
    override_["pathPrefix"] = "/edt/";
    platform().control("POST", "/overrides", override_);

    auto built = run(dashboard::build_dashboard(*state));
    ASSERT_TRUE(built.has_value()) << built.error().message();
    EXPECT_FALSE(built->next_course.has_value());
    EXPECT_FALSE(built->homework.empty());
    expect_over_a_kept_alive_connection("/edt/");
    json courses = requests_under("/edt/");
    ASSERT_EQ(courses.size(), c.sendings) << courses.dump();
    if (c.sendings == 2) {
      EXPECT_NE(courses[1]["connection"], courses[0]["connection"]);
    }
  }
}

}  // namespace
}  // namespace korvane::testing
