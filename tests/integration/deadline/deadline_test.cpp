// Nothing the platform does can hold a request or the chat's opening for ever: a request has two
// minutes from sending to the last byte of its answer, however slowly that answer trickles in, and
// the chat's handshake has thirty seconds. Time here is the runtime's manual clock, moved by hand;
// the platform's trickle and silence are real.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "chat/chat_peer.hpp"
#include "dashboard/builder.hpp"
#include "framework/clock.hpp"
#include "support/manual_clock.hpp"
#include "support/platform_test.hpp"

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

// The outcome of a task run on the runtime, read from the test's thread.
template <class T>
class Outcome {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_.emplace(std::move(value));
  }
  std::optional<T> get() {
    std::lock_guard lock(mutex_);
    return value_;
  }
  bool ready() { return get().has_value(); }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
};

framework::Task<void> fetch_profile(std::string server, std::shared_ptr<Outcome<Result<ent_client::UserInfo>>> into) {
  auto client = ent_client::EntClient::create(server);
  if (!client) co_return into->set(std::unexpected(client.error()));
  framework::Task<Result<ent_client::UserInfo>> request = client->userinfo();
  into->set(co_await std::move(request));
}

framework::Task<void> build_into(std::shared_ptr<session::SessionState> state,
                                 std::shared_ptr<Outcome<Result<dashboard::Dashboard>>> into) {
  framework::Task<Result<dashboard::Dashboard>> building = dashboard::build_dashboard(*state);
  into->set(co_await std::move(building));
}

// An answer whose head comes at once and whose body then comes a byte every 20 ms, for hours.
json trickle(const std::string& prefix) {
  return {{"pathPrefix", prefix},
          {"stream", {{"head", "{"}, {"repeat", " "}, {"times", 1000000}, {"everyMs", 20}}}};
}

class Deadlines : public PlatformTest {
 protected:
  void SetUp() override {
    manual_clock();
    PlatformTest::SetUp();
  }
  // Waits until the platform has begun to trickle the answer to the request under `path`.
  bool trickling(const std::string& path) {
    return eventually([&] {
      json requests = platform().control("GET", "/requests?pathPrefix=" + path);
      return !requests.empty() && requests[0].value("bytesSent", 0) > 3;
    });
  }
  // Lets the runtime do what it has to, in real time, before a test looks.
  static void settle() { std::this_thread::sleep_for(300ms); }
  // A session whose client holds an idle kept-alive connection (its profile request's).
  std::shared_ptr<session::SessionState> signed_in() {
    auto state = std::make_shared<session::SessionState>();
    auto client = run(signed_in_client(platform().http_url(), kDemoLogin));
    if (!client) return state;
    auto user = run(client->userinfo());
    if (user) state->replace(session::Session{*client, *user, platform().http_url()});
    return state;
  }
};

TEST_F(Deadlines, ARequestWhoseAnswerTricklesFailsTwoMinutesAfterItWasSent) {
  platform().control("POST", "/overrides", trickle("/auth/oauth2/userinfo"));
  auto outcome = std::make_shared<Outcome<Result<ent_client::UserInfo>>>();
  framework::spawn(fetch_profile(platform().http_url(), outcome));
  ASSERT_TRUE(trickling("/auth/oauth2/userinfo"));

  manual_clock().advance(119s);
  settle();
  EXPECT_FALSE(outcome->ready());
  manual_clock().advance(1s);
  ASSERT_TRUE(eventually([&] { return outcome->ready(); }));
  auto profile = *outcome->get();
  ASSERT_FALSE(profile.has_value());
  EXPECT_EQ(profile.error().kind(), AppError::Kind::Network);
  EXPECT_EQ(profile.error().message(), "Erreur réseau: no complete answer within 120 seconds");
}

// The poller waits for each build before its next cycle: a build that a trickling section held
// would stop the polling for good. The section fails, empty and marked failed, and the build ends.
TEST_F(Deadlines, ATricklingSectionNoLongerHoldsTheDashboardBuild) {
  auto state = signed_in();
  ASSERT_TRUE(state->current().has_value());
  platform().control("POST", "/overrides", trickle("/timeline/lastNotifications"));

  auto outcome = std::make_shared<Outcome<Result<dashboard::Dashboard>>>();
  framework::spawn(build_into(state, outcome));
  ASSERT_TRUE(trickling("/timeline/lastNotifications"));
  settle();
  EXPECT_FALSE(outcome->ready());
  manual_clock().advance(120s);
  ASSERT_TRUE(eventually([&] { return outcome->ready(); }));
  auto built = *outcome->get();
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_TRUE(built->notifications.empty());
  EXPECT_TRUE(built->failed == (dashboard::Sections{.notifications = true}));
}

// A request sent a second time, its kept-alive connection closed under it, has what was left of
// the first sending's two minutes, not two more.
TEST_F(Deadlines, ASecondSendingHasWhatIsLeftOfTheFirstsTwoMinutes) {
  auto state = signed_in();
  ASSERT_TRUE(state->current().has_value());
  // Each request waits a second before the platform looks at it; the timetable's first sending, over
  // the profile's connection, then finds it closed, and its second never gets an answer.
  platform().control("PATCH", "/settings",
                     {{"connections", {{"closeReused", true}}}, {"latency", {{"requestMs", 1000}}}});
  platform().control("POST", "/overrides", {{"pathPrefix", "/edt/"}, {"hang", true}});

  auto outcome = std::make_shared<Outcome<Result<dashboard::Dashboard>>>();
  framework::spawn(build_into(state, outcome));
  ASSERT_TRUE(eventually([&] { return platform().control("GET", "/requests?pathPrefix=/edt/").size() == 1; }));
  manual_clock().advance(60s);
  ASSERT_TRUE(eventually([&] { return platform().control("GET", "/requests?pathPrefix=/edt/").size() == 2; }));
  manual_clock().advance(59s);
  settle();
  EXPECT_FALSE(outcome->ready());
  manual_clock().advance(1s);
  ASSERT_TRUE(eventually([&] { return outcome->ready(); }));
  auto built = *outcome->get();
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_FALSE(built->next_course.has_value());
  EXPECT_TRUE(built->failed == (dashboard::Sections{.next_course = true}));
}

class ChatHandshakeDeadline : public Deadlines {
 protected:
  TestPeer peer_;
};

TEST_F(ChatHandshakeDeadline, AServerThatNeverAnswersTheUpgradeFailsTheAttemptAfterThirtySeconds) {
  platform().control("POST", "/overrides", {{"path", "/chat/ws"}, {"hang", true}});
  auto listening = std::make_shared<Listening>();
  framework::spawn(listen_into(peer_, platform().http_url(), "oneSessionId=x", listening));
  ASSERT_TRUE(eventually([&] { return !platform().requests("/chat/ws").empty(); }));

  manual_clock().advance(29s);
  settle();
  EXPECT_FALSE(listening->result().has_value());
  manual_clock().advance(1s);
  ASSERT_TRUE(eventually([&] { return listening->result().has_value(); }));
  EXPECT_EQ(*listening->result(),
            ListenResult(std::unexpected(std::string("no answer to the WebSocket handshake within 30 seconds"))));
  EXPECT_TRUE(peer_.events.names().empty());
}

// The handshake's deadline is not the open connection's: hours of a quiet chat keep it, for as long
// as the server is heard of (here a frame a minute), and only then does a silence end it.
TEST_F(ChatHandshakeDeadline, AnOpenConnectionStaysOpenThroughHoursWhileTheServerIsHeardOf) {
  auto client = run(signed_in_client(platform().http_url(), kDemoLogin));
  ASSERT_TRUE(client.has_value());
  auto listening = std::make_shared<Listening>();
  framework::spawn(listen_into(peer_, platform().http_url(), client->cookie_header().value_or(""), listening));
  ASSERT_TRUE(peer_.events.wait_for("chat-rooms"));

  for (std::size_t minute = 1; minute <= 180; ++minute) {
    platform().control("POST", "/ws/push", {{"frame", {{"event", "room-updated"}, {"roomId", "r1"}}}});
    ASSERT_TRUE(peer_.events.wait_for("chat-rooms-stale", minute));
    manual_clock().advance(60s);
  }
  settle();
  EXPECT_FALSE(listening->result().has_value());
  EXPECT_EQ(platform().control("GET", "/ws/connections")["open"], 1);

  // Then nothing, no frame and no pong (the pings go out every 30 s of real time), for 75 s.
  manual_clock().advance(15s);
  ASSERT_TRUE(eventually([&] { return listening->result().has_value(); }));
  ASSERT_FALSE(listening->result()->has_value());
  EXPECT_EQ(listening->result()->error(), "no frame and no pong from the server for 75 seconds");
}

}  // namespace
}  // namespace korvane::testing
