// The gateway task's pauses, in virtual time: a scripted host answers the session checks and
// the connection attempts, and the runtime's manual clock is advanced by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chat_ws/loop.hpp"
#include "framework/clock.hpp"
#include "framework/runtime.hpp"

namespace korvane::chat_ws {
namespace {

using namespace std::chrono_literals;

framework::ManualClock& manual_clock() {
  static std::shared_ptr<framework::ManualClock> clock = [] {
    auto c = std::make_shared<framework::ManualClock>(std::chrono::system_clock::time_point{});
    framework::Runtime::get().set_clock(c);
    return c;
  }();
  return *clock;
}

// One step of the script: no session, or a session whose connection ends this way.
struct Step {
  bool session;
  ListenResult outcome = ListenEnd::ServerClosed;
};
Step no_session() { return {false}; }
Step fails(std::string why) { return {true, std::unexpected(std::move(why))}; }
Step closed_by_server() { return {true, ListenEnd::ServerClosed}; }
Step session_changed() { return {true, ListenEnd::SessionChanged}; }

class ScriptedHost final : public Host {
 public:
  ScriptedHost(std::vector<Step> steps) : steps_(steps.begin(), steps.end()), start_(manual_clock().now()) {}

  std::optional<Credentials> credentials() override {
    checks.push_back(elapsed());
    current_ = steps_.empty() ? no_session() : steps_.front();
    if (!steps_.empty()) steps_.pop_front();
    if (!current_.session) return std::nullopt;
    return Credentials{"https://ent.example.org", "oneSessionId=abc"};
  }
  framework::Task<ListenResult> listen(Credentials credentials) override {
    EXPECT_EQ(credentials.cookie, "oneSessionId=abc");
    attempts.push_back(elapsed());
    co_return current_.outcome;
  }
  void log(std::string_view text) override { lines.emplace_back(text); }

  std::vector<long> checks, attempts;  // seconds since the start
  std::vector<std::string> lines;

 private:
  long elapsed() {
    return std::chrono::duration_cast<std::chrono::seconds>(manual_clock().now() - start_).count();
  }
  std::deque<Step> steps_;
  Step current_{false};
  framework::Clock::time_point start_;
};

// Runs a loop on this thread until `span` of virtual time has passed. The loop never ends: it
// lives on in the clock's sleepers, so its host is never freed (later tests wake it again).
ScriptedHost& run_for(std::vector<Step> steps, std::chrono::seconds span) {
  auto* host = new ScriptedHost(std::move(steps));
  run_gateway(*host).detach().resume();
  manual_clock().advance(span);
  return *host;
}

TEST(GatewayLoop, WithoutSessionChecksAtOnceThenEveryFiveSecondsSilently) {
  ScriptedHost& host = run_for(std::vector<Step>{}, 16s);
  EXPECT_EQ(host.checks, (std::vector<long>{0, 5, 10, 15}));
  EXPECT_TRUE(host.attempts.empty());
  EXPECT_TRUE(host.lines.empty());
}

TEST(GatewayLoop, FailuresAfterAWaitWithoutSessionPauseTenTwentyFortySixty) {
  ScriptedHost& host = run_for({no_session(), fails("a"), fails("b"), fails("c"), fails("d"), fails("e"), fails("f")}, 300s);
  EXPECT_EQ(host.attempts, (std::vector<long>{5, 15, 35, 75, 135, 195}));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

TEST(GatewayLoop, FromTheStartFailuresPauseThreeSixTwelve) {
  ScriptedHost& host = run_for({fails("x"), fails("x"), fails("x"), fails("x")}, 30s);
  EXPECT_EQ(host.attempts, (std::vector<long>{0, 3, 9, 21}));
}

TEST(GatewayLoop, AServerCloseResetsThePauseToThree) {
  ScriptedHost& host = run_for({fails("x"), fails("x"), fails("x"), closed_by_server(), fails("y"), fails("y"), fails("y"),
                     fails("y"), fails("y"), fails("y")}, 400s);
  // 0, +3, +6, +12 (server close), +3, then 6, 12, 24, 48, 60.
  EXPECT_EQ(host.attempts, (std::vector<long>{0, 3, 9, 21, 24, 30, 42, 66, 114, 174}));
  ASSERT_GE(host.lines.size(), 4u);
  EXPECT_EQ(host.lines[3], "connexion fermée par le serveur, reconnexion");
}

TEST(GatewayLoop, AnEndedSessionIsCheckedAgainAtOnce) {
  // Sign-out during a connection: the connection ends, the check that follows finds no session.
  ScriptedHost& host = run_for({fails("x"), session_changed(), no_session(), closed_by_server()}, 20s);
  EXPECT_EQ(host.checks, (std::vector<long>{0, 3, 3, 8, 11, 16}));
  EXPECT_EQ(host.attempts, (std::vector<long>{0, 3, 8}));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"x", "connexion fermée par le serveur, reconnexion"}));
}

}  // namespace
}  // namespace korvane::chat_ws
