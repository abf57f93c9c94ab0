// A session that the platform no longer knows ends here too: a request of the session answered 401
// makes the program ask the platform for the profile, at most once in 30 seconds, and only a 401
// there ends the session as a sign-out does, without the platform's sign-out. Against the local
// platform and the private keyring, with the runtime on a manual clock so that the bound is driven.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "chat_ws/session_host.hpp"
#include "commands/session.hpp"
#include "support/manual_clock.hpp"
#include "support/poller_at_work.hpp"
#include "fixture.hpp"

namespace korvane::testing {
namespace {

using json = nlohmann::json;
using session::RefusalCheck;
using session::SessionState;

bool until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class SessionExpiry : public KeyringTest {
 protected:
  void SetUp() override {
    manual_clock();  // before any task runs
    KeyringTest::SetUp();
    if (IsSkipped()) return;
    state->on_expired([told = told_] { ++*told; });
  }
  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
  std::shared_ptr<std::atomic<int>> told_ = std::make_shared<std::atomic<int>>(0);
  std::atomic<int>& expired = *told_;

  // Signs `state` in, past the bound of any check made before, and answers the SessionInfo text.
  std::string signed_in() {
    manual_clock().advance(std::chrono::seconds(31));
    auto reply = call(commands::login, "login", state,
                      {{"serverUrl", platform().http_url()}, {"email", kDemoLogin}, {"password", kDemoPassword}});
    EXPECT_TRUE(reply.has_value()) << reply.error();
    session::wait_for_keyring();
    return reply.value_or("");
  }
  std::string current() { return call(commands::current_session, "current_session", state).value_or("<error>"); }
  ent_client::EntClient client() { return *state->client(); }
  RefusalCheck check(const ent_client::EntClient& by) { return run(state->check_refusal(by)); }
  std::size_t profiles() { return platform().requests("/auth/oauth2/userinfo").size(); }
  bool checking() {
    for (const auto& r : platform().requests("/auth/oauth2/userinfo"))
      if (r["status"].is_null()) return true;
    return false;
  }
  json refuse(const std::string& path, json more = json::object()) {
    more.update({{"path", path}, {"status", 401}, {"body", {{"error", "unauthorized"}}}});
    return platform().control("POST", "/overrides", more);
  }
};

// A request of the session as its users make it, on a copy of the session's client.
struct Request {
  const char* name;
  std::function<framework::Task<void>(ent_client::EntClient)> send;
};

framework::Task<void> timetable(ent_client::EntClient c) {
  auto sent = c.fetch_next_course("s1", "g1");
  (void)co_await std::move(sent);
}
framework::Task<void> homework(ent_client::EntClient c) {
  auto sent = c.fetch_upcoming_homework("s1");
  (void)co_await std::move(sent);
}
framework::Task<void> timeline(ent_client::EntClient c) {
  auto sent = c.recent_notifications({});
  (void)co_await std::move(sent);
}
framework::Task<void> rooms(ent_client::EntClient c) {
  auto sent = c.fetch_chat_rooms();
  (void)co_await std::move(sent);
}
framework::Task<void> thread(ent_client::EntClient c) {
  auto sent = c.chat_messages("room-1", 50);
  (void)co_await std::move(sent);
}
framework::Task<void> read_mark(ent_client::EntClient c) {
  auto sent = c.chat_mark_read("room-1", 3);
  (void)co_await std::move(sent);
}
framework::Task<void> start_call(ent_client::EntClient c) {
  auto sent = c.chat_start_call("room-1", false);
  (void)co_await std::move(sent);
}
framework::Task<std::optional<std::string>> cookies_of(ent_client::EntClient c) { co_return c.cookie_header(); }

// The chat connection's handshake, made as the gateway makes it for the session. The host watches
// the state for as long as it lives, as the application's does.
chat_ws::SessionHost& chat_host(const std::shared_ptr<SessionState>& state) {
  auto* host = new chat_ws::SessionHost(
      state, std::make_shared<chat_ws::ChatGateway>(), [](std::string_view, std::string) {},
      [](json, const chat_ws::ReadLoopState&, session::Account) -> framework::Task<void> { co_return; });
  return *host;
}

TEST_F(SessionExpiry, ARefusedRequestEndsTheSessionWhenTheProfileIsRefusedToo) {
  const Request requests[] = {
      {"timetable", timetable}, {"homework", homework},   {"timeline", timeline},     {"room list", rooms},
      {"thread", thread},       {"read mark", read_mark}, {"call", start_call},
  };
  int ended = 0;
  for (const auto& r : requests) {
    platform().reset();
    signed_in();
    const auto mine = client();
    platform().control("POST", "/sessions/expire");
    platform().control("DELETE", "/requests");
    run(r.send(mine));
    ASSERT_TRUE(until([&] { return expired == ended + 1; })) << r.name << ": the session was never ended";
    ++ended;
    EXPECT_EQ(current(), "null") << r.name;
    EXPECT_EQ(stored(), std::nullopt) << r.name << ": the keyring entry goes";
    EXPECT_EQ(profiles(), 1u) << r.name << ": one profile request decides";
    EXPECT_TRUE(platform().requests("/auth/logout").empty()) << r.name << ": no sign-out is sent";
    EXPECT_EQ(run(cookies_of(mine)), std::nullopt) << r.name << ": the cookies are forgotten";
  }

  // The chat connection's handshake, refused.
  platform().reset();
  signed_in();
  auto& host = chat_host(state);
  platform().control("POST", "/sessions/expire");
  auto credentials = host.credentials();
  ASSERT_TRUE(credentials.has_value());
  const auto outcome = run(host.listen(std::move(*credentials)));
  EXPECT_FALSE(outcome.has_value()) << "the handshake fails";
  ASSERT_TRUE(until([&] { return expired == ended + 1; })) << "handshake: the session was never ended";
  EXPECT_EQ(current(), "null");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(host.credentials().has_value()) << "the chat finds nobody to connect for";
}

TEST_F(SessionExpiry, AnAnsweringProfileOrAnOutageKeepsTheUserSignedIn) {
  // One request refused while the platform still knows the session (a section it denies), or a
  // platform having a bad day: nothing proves the session dead.
  const std::string maintenance = "<!DOCTYPE html><html><body><h1>Maintenance en cours</h1></body></html>";
  struct Case {
    const char* name;
    json profile;  // an override of the profile request; null: the platform answers it
  };
  const Case cases[] = {
      {"the profile answers", nullptr},
      {"503", {{"status", 503}, {"body", maintenance}}},
      {"502 from a proxy", {{"status", 502}, {"body", "Bad Gateway"}}},
      {"a maintenance page as 200", {{"status", 200}, {"headers", {{"content-type", "text/html"}}}, {"body", maintenance}}},
      {"a body cut short", {{"status", 200}, {"body", R"({"userId":"u1","username":"lea.m)"}}},
      {"no answer", {{"drop", "before-status"}}},
      {"403", {{"status", 403}, {"body", {{"error", "forbidden"}}}}},
  };
  for (const auto& c : cases) {
    platform().reset();
    const std::string info = signed_in();
    const auto entry = stored();
    if (!c.profile.is_null()) {
      json spec = c.profile;
      spec["path"] = "/auth/oauth2/userinfo";
      platform().control("POST", "/overrides", spec);
    }
    const auto asked = profiles();
    EXPECT_EQ(check(client()), RefusalCheck::StillSignedIn) << c.name;
    EXPECT_GT(profiles(), asked) << c.name << ": the profile was asked";
    EXPECT_EQ(current(), info) << c.name;
    EXPECT_EQ(stored(), entry) << c.name;
    EXPECT_EQ(expired, 0) << c.name;
  }
}

TEST_F(SessionExpiry, AtMostOneCheckIn30SecondsAndNeverTwoAtOnce) {
  const std::string info = signed_in();
  const auto mine = client();
  // One section refused while the platform still knows the session: the profile is asked, and answers.
  refuse("/timeline/lastNotifications");
  run(timeline(mine));
  ASSERT_TRUE(until([&] { return profiles() == 2 && !checking(); }));  // the sign-in's and the check's
  // A second 401 within 30 seconds asks nothing.
  run(timeline(mine));
  manual_clock().advance(std::chrono::seconds(29));
  EXPECT_EQ(check(mine), RefusalCheck::NotAsked);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(profiles(), 2u);
  manual_clock().advance(std::chrono::seconds(1));
  EXPECT_EQ(check(mine), RefusalCheck::StillSignedIn);
  EXPECT_EQ(profiles(), 3u);
  EXPECT_EQ(current(), info);
  EXPECT_EQ(expired, 0);

  // A check under way is not started again, whatever the time.
  const json held = platform().control("POST", "/overrides", {{"path", "/auth/oauth2/userinfo"}, {"hold", true}, {"times", 1}});
  manual_clock().advance(std::chrono::seconds(31));
  auto first = std::async(std::launch::async, [&] { return check(mine); });
  ASSERT_TRUE(until([&] { return checking(); }));
  manual_clock().advance(std::chrono::seconds(31));
  EXPECT_EQ(check(mine), RefusalCheck::NotAsked);
  platform().control("POST", "/overrides/" + held["id"].dump() + "/release");
  EXPECT_EQ(first.get(), RefusalCheck::StillSignedIn);
  EXPECT_EQ(profiles(), 4u);

  // A client of another session (one signed out, or replaced) is not the session's: nothing is asked.
  const std::string again = signed_in();
  manual_clock().advance(std::chrono::seconds(31));
  EXPECT_EQ(check(mine), RefusalCheck::NotAsked);
  EXPECT_EQ(profiles(), 5u);
  EXPECT_EQ(current(), again);
}

TEST_F(SessionExpiry, ASignInOrSignOutMadeDuringTheCheckStands) {
  struct Case {
    const char* name;
    bool sign_in_again;  // else a sign-out
  };
  for (const Case c : {Case{"a sign-in", true}, Case{"a sign-out", false}}) {
    platform().reset();
    signed_in();
    platform().control("POST", "/sessions/expire");
    const json held = platform().control("POST", "/overrides", {{"path", "/auth/oauth2/userinfo"}, {"hold", true}, {"times", 1}});
    auto checked = std::async(std::launch::async, [&, mine = client()] { return check(mine); });
    ASSERT_TRUE(until([&] { return checking(); })) << c.name;
    std::string now = "null";
    if (c.sign_in_again) {
      now = call(commands::login, "login", state,
                 {{"serverUrl", platform().http_url()}, {"email", kDemoLogin}, {"password", kDemoPassword}})
                .value_or("");
    } else {
      EXPECT_EQ(call(commands::logout, "logout", state), "null") << c.name;
    }
    const auto entry = stored();
    platform().control("POST", "/overrides/" + held["id"].dump() + "/release");
    EXPECT_EQ(checked.get(), RefusalCheck::Overtaken) << c.name << ": the profile was refused, too late";
    EXPECT_EQ(current(), now) << c.name;
    EXPECT_EQ(stored(), entry) << c.name;
    EXPECT_EQ(entry.has_value(), c.sign_in_again) << c.name;
    EXPECT_EQ(expired, 0) << c.name << ": nothing ended that the user did not end";
  }
}

TEST_F(SessionExpiry, SigningInAgainTellsNothingOld) {
  platform().control("PUT", "/data/rooms",
                     json::array({{{"_id", "room-1"}, {"type", "group"}, {"name", "2nde 3"}, {"unread", 2}}}));
  platform().control("POST", "/data/timeline",
                     json::array({{{"_id", "tl-1"}, {"type", "NEWS"}, {"message", "Sortie au musée jeudi"}}}));
  PollerAtWork poller(state);
  signed_in();
  poller.cycle();
  ASSERT_TRUE(poller.builds_done(1));
  EXPECT_TRUE(poller.host().shown().empty()) << "the first dashboard primes";

  // The platform forgets the session; the poller's next requests are refused, and the session ends.
  platform().control("POST", "/sessions/expire");
  poller.cycle();
  ASSERT_TRUE(poller.builds_done(2));
  ASSERT_TRUE(until([&] { return expired == 1; })) << "the poller's refused requests end the session";
  EXPECT_EQ(current(), "null");

  // Back with the same account: what was seen before is not told again.
  signed_in();
  poller.cycle();
  ASSERT_TRUE(poller.builds_done(3));
  EXPECT_TRUE(poller.host().shown().empty()) << ::testing::PrintToString(poller.host().shown());
  EXPECT_EQ(expired, 1);
}

}  // namespace
}  // namespace korvane::testing
