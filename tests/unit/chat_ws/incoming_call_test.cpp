// From a "call-started" frame to an announced call, the announcement's order of effects and
// the indicator's reset on the runtime's clock, and the browser address of a call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>

#include "chat_ws/announce.hpp"
#include "chat_ws/ringing.hpp"
#include "framework/clock.hpp"
#include "framework/runtime.hpp"
#include "json/record.hpp"
#include "local_time/local_time.hpp"
#include "session/state.hpp"

namespace korvane::chat_ws {
namespace {

using namespace std::chrono;
using Json = nlohmann::json;

TEST(IncomingCall, FromFrames) {
  const std::map<std::string, std::string> labels = {{"r1", "Classe 2nde 3"}, {"r2", ""}};
  const std::optional<std::string> me = "u-me";
  const struct {
    const char* name;
    Json frame;
    std::optional<std::string> user;
    std::optional<IncomingCall> expected;
  } cases[] = {
      {"someone else's video call", {{"roomId", "r1"}, {"startedBy", "u-2"}, {"voiceOnly", false}}, me,
       IncomingCall{"r1", "Classe 2nde 3", false}},
      {"voice call", {{"roomId", "r1"}, {"startedBy", "u-2"}, {"voiceOnly", true}}, me,
       IncomingCall{"r1", "Classe 2nde 3", true}},
      {"own call", {{"roomId", "r1"}, {"startedBy", "u-me"}}, me, std::nullopt},
      {"own call, user unknown", {{"roomId", "r1"}, {"startedBy", "u-me"}}, std::nullopt,
       IncomingCall{"r1", "Classe 2nde 3", false}},
      {"no startedBy is the empty id", {{"roomId", "r1"}}, std::string(), std::nullopt},
      {"startedBy not a text", {{"roomId", "r1"}, {"startedBy", 7}}, me, IncomingCall{"r1", "Classe 2nde 3", false}},
      {"no roomId", {{"startedBy", "u-2"}}, me, std::nullopt},
      {"roomId not a text", {{"roomId", 12}, {"startedBy", "u-2"}}, me, std::nullopt},
      {"room not listed", {{"roomId", "r9"}}, me, IncomingCall{"r9", "Conversation", false}},
      {"empty label kept", {{"roomId", "r2"}}, me, IncomingCall{"r2", "", false}},
      {"voiceOnly not a boolean", {{"roomId", "r1"}, {"voiceOnly", "true"}}, me,
       IncomingCall{"r1", "Classe 2nde 3", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(incoming_call(c.frame, c.user, labels), c.expected) << c.name;
}

TEST(IncomingCall, WrittenForThePage) {
  EXPECT_EQ(korvane::json::write(IncomingCall{"r\"1", "Classe", true}), R"({"room_id":"r\"1","label":"Classe","voice_only":true})");
}

// A host that records every effect in order, from whichever thread it comes.
class RecordingHost final : public CallHost {
 public:
  Result<config::UserPreferences> prefs = config::UserPreferences{};
  std::function<void()> while_reading;  // runs while the preferences are being read
  framework::Task<Result<config::UserPreferences>> preferences() override {
    if (while_reading) std::exchange(while_reading, nullptr)();
    co_return prefs;
  }
  std::uint64_t hold(std::string event, std::string payload) override {
    add("hold " + event + " " + payload);
    return ++tickets_;
  }
  void release(std::string event, std::uint64_t ticket) override {
    add("release " + event + " " + std::to_string(ticket));
  }
  void emit(std::string event, std::string payload) override { add("emit " + event + " " + payload); }
  void show_notification(const std::string& title, const std::string& body) override {
    add("notify " + title + " | " + body);
  }
  void set_call_indicator(std::optional<std::string> label) override {
    add(label ? "indicator " + *label : "indicator cleared");
  }
  void raise_main_window() override { add("raise"); }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(effects_, {});
  }

 private:
  void add(std::string effect) {
    std::lock_guard lock(mutex_);
    effects_.push_back(std::move(effect));
  }
  std::mutex mutex_;
  std::vector<std::string> effects_;
  std::uint64_t tickets_ = 0;
};

framework::ManualClock& manual_clock() {
  static std::shared_ptr<framework::ManualClock> clock = [] {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    auto c = std::make_shared<framework::ManualClock>(system_clock::time_point{});
    framework::Runtime::get().set_clock(c);
    return c;
  }();
  return *clock;
}

void at_local(const char* text) {
  auto& clock = manual_clock();
  auto t = local_time::parse_local_date_time(text);
  ASSERT_TRUE(t) << text;
  clock.set(*t);
}

const session::Account kLea{"https://ent.example.org", "u-lea"};
const session::Account kHugo{"https://ent.example.org", "u-hugo"};

// The application's session, and the ring that follows it.
struct Desk {
  std::shared_ptr<session::SessionState> state = std::make_shared<session::SessionState>();
  std::shared_ptr<RingingCall> ringing = std::make_shared<RingingCall>(state);

  // Signs `who` in (nobody with nothing), as a sign-in, a restore or a sign-out replaces the session, and lets the
  // ring follow as the application's watcher does.
  void sign_in(const std::optional<session::Account>& who, CallHost& host) {
    // Clients belong to the runtime thread, where the flows that replace the session run.
    auto replace = [this, who] {
      if (!who) return state->replace(std::nullopt);
      auto client = ent_client::EntClient::create(who->server_url);
      state->replace(session::Session{std::move(*client), ent_client::UserInfo{.userId = who->user_id}, who->server_url});
    };
    if (framework::Runtime::get().on_runtime_thread())
      replace();
    else
      framework::Runtime::get().block_on([](auto replace) -> framework::Task<void> {
        replace();
        co_return;
      }(replace));
    ringing->follow(host);
  }
};

// Announces on the runtime, as the chat's read loop does, a call received on the connection of `owner`, who is
// signed in unless the desk says otherwise.
void announce_now(const std::shared_ptr<RecordingHost>& host, IncomingCall call, Desk* desk = nullptr,
                  session::Account owner = kLea) {
  Desk own;
  if (!desk) {
    own.sign_in(owner, *host);
    desk = &own;
  }
  framework::Runtime::get().block_on(announce_with(host, desk->ringing, std::move(call), std::move(owner)));
}

config::UserPreferences quiet(bool enabled, const char* start, const char* end) {
  config::UserPreferences p;
  p.quiet_hours = {enabled, start, end};
  return p;
}

TEST(Announce, SwitchAndQuietHoursHoldBackOnlyTheDesktop) {
  at_local("2025-03-10T23:30:00");
  const std::string emitted = R"(hold incoming-call {"room_id":"r1","label":"Classe","voice_only":false})";
  const std::vector<std::string> announced = {emitted, "notify 🎥 Appel vidéo entrant | Classe", "indicator Classe",
                                              "raise"};
  config::UserPreferences switch_off;
  switch_off.notifications.videoconference = false;
  const struct {
    const char* name;
    Result<config::UserPreferences> prefs;
    std::vector<std::string> expected;
  } cases[] = {
      {"defaults", config::UserPreferences{}, announced},
      {"unreadable preferences take the defaults", std::unexpected(AppError::internal("x")), announced},
      {"switch off", switch_off, {emitted}},
      {"quiet hours over midnight", quiet(true, "22:00", "07:00"), {emitted}},
      {"quiet hours off", quiet(false, "22:00", "07:00"), announced},
      {"equal bounds are never quiet", quiet(true, "23:30", "23:30"), announced},
      {"unparsable bound is never quiet", quiet(true, "22h", "07:00"), announced},
  };
  for (const auto& c : cases) {
    auto host = std::make_shared<RecordingHost>();
    host->prefs = c.prefs;
    testing::internal::CaptureStderr();
    announce_now(host, {"r1", "Classe", false});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host->take(), c.expected) << c.name;
    const bool held = c.expected.size() == 1;
    EXPECT_EQ(err, held ? "[chat-ws] appel entrant sans notification (préférence ou heures calmes)\n" : "") << c.name;
    manual_clock().advance(seconds(180));  // let the resets of this round go
    host->take();
  }
  auto voice = std::make_shared<RecordingHost>();
  announce_now(voice, {"r2", "Claire", true});
  EXPECT_EQ(voice->take().at(1), "notify 📞 Appel vocal entrant | Claire");
  manual_clock().advance(seconds(180));
}

TEST(Announce, EachCallClearsTheIndicator180sLaterWhateverItShows) {
  at_local("2025-03-10T10:00:00");
  auto host = std::make_shared<RecordingHost>();
  Desk desk;
  desk.sign_in(kLea, *host);
  announce_now(host, {"r1", "Premier", false}, &desk);
  manual_clock().advance(seconds(100));
  announce_now(host, {"r2", "Second", false}, &desk);
  host->take();

  manual_clock().advance(seconds(79));
  EXPECT_EQ(host->take(), std::vector<std::string>{}) << "second label still shown at 179 s";
  manual_clock().advance(seconds(1));
  // The first call is released by its own ticket only: the second stays held.
  EXPECT_EQ(host->take(), (std::vector<std::string>{"release incoming-call 1", "indicator cleared"}))
      << "the first call's expiry, at 180 s";
  manual_clock().advance(seconds(99));
  EXPECT_EQ(host->take(), std::vector<std::string>{});
  manual_clock().advance(seconds(1));
  EXPECT_EQ(host->take(), (std::vector<std::string>{"release incoming-call 2", "indicator cleared"}))
      << "the second call's expiry, at 280 s";
  EXPECT_EQ(manual_clock().sleepers(), 0u);
}

TEST(Announce, ACallHeldBackFromTheDesktopIsStillReleasedButTouchesNoIndicator) {
  at_local("2025-03-10T23:30:00");
  auto host = std::make_shared<RecordingHost>();
  host->prefs = quiet(true, "22:00", "07:00");
  testing::internal::CaptureStderr();
  announce_now(host, {"r1", "Classe", false});
  testing::internal::GetCapturedStderr();
  host->take();
  manual_clock().advance(seconds(180));
  EXPECT_EQ(host->take(), std::vector<std::string>{"release incoming-call 1"});
  EXPECT_EQ(manual_clock().sleepers(), 0u);
}

// A call rings for the user whose connection received it. Whoever leaves takes their call along: no page loaded
// later gets it, the indicator is cleared, the page takes its banner down; the call's own expiry then touches the
// indicator no more (the next user's, by then). The same user's session put back by a restore keeps it.
TEST(RingingCall, TheCallGoesWithTheUserWhoLeaves) {
  at_local("2025-03-10T10:00:00");
  const std::vector<std::string> withdrawn = {"release incoming-call 1", "indicator cleared",
                                              "emit incoming-call-withdrawn null"};
  const struct {
    const char* name;
    std::optional<session::Account> next;
    std::vector<std::string> at_change;
    std::optional<std::uint64_t> to_answer;  // the ticket that joining or dismissing it releases
    std::vector<std::string> at_expiry;
  } cases[] = {
      {"signed out", std::nullopt, withdrawn, std::nullopt, {"release incoming-call 1"}},
      {"another user signed in", kHugo, withdrawn, std::nullopt, {"release incoming-call 1"}},
      {"the same user's session put back", kLea, {}, 1u, {"release incoming-call 1", "indicator cleared"}},
  };
  for (const auto& c : cases) {
    auto host = std::make_shared<RecordingHost>();
    Desk desk;
    desk.sign_in(kLea, *host);
    announce_now(host, {"r1", "Classe 3e B", false}, &desk);
    host->take();
    desk.sign_in(c.next, *host);
    EXPECT_EQ(host->take(), c.at_change) << c.name;
    EXPECT_EQ(desk.ringing->answered("r1"), c.to_answer) << c.name;
    manual_clock().advance(seconds(180));
    EXPECT_EQ(host->take(), c.at_expiry) << c.name;
  }
}

// A call that reaches the announcement after its user has left (a frame read before the sign-out, the user leaving
// while the preferences are read) is announced to nobody: no page, no desktop, no expiry.
TEST(RingingCall, ACallForAUserWhoHasLeftReachesNobody) {
  at_local("2025-03-10T10:00:00");
  using Now = std::optional<session::Account>;
  for (Now now : {Now{}, Now{kHugo}}) {
    auto host = std::make_shared<RecordingHost>();
    Desk desk;
    desk.sign_in(kLea, *host);
    host->while_reading = [&] { desk.sign_in(now, *host); };
    announce_now(host, {"r1", "Classe 3e B", false}, &desk);
    EXPECT_EQ(host->take(), (std::vector<std::string>{"indicator cleared", "emit incoming-call-withdrawn null"}))
        << "only the leave itself";
    announce_now(host, {"r2", "Claire", true}, &desk);
    EXPECT_EQ(host->take(), std::vector<std::string>{});
    EXPECT_EQ(manual_clock().sleepers(), 0u);
  }
}

// Joining or dismissing ends the ring of that room's call only: another room's call that still rings stays held.
TEST(RingingCall, AnAnswerEndsOnlyTheRingOfItsRoom) {
  at_local("2025-03-10T10:00:00");
  auto host = std::make_shared<RecordingHost>();
  Desk desk;
  desk.sign_in(kLea, *host);
  announce_now(host, {"r1", "Premier", false}, &desk);
  announce_now(host, {"r2", "Second", false}, &desk);
  EXPECT_EQ(desk.ringing->answered("r1"), std::nullopt) << "the first call no longer rings: the second took its place";
  EXPECT_EQ(desk.ringing->answered("r2"), 2u);
  EXPECT_EQ(desk.ringing->answered("r2"), std::nullopt) << "answered once";
  announce_now(host, {"r3", "Troisième", false}, &desk);
  EXPECT_EQ(desk.ringing->answered(std::nullopt), 3u) << "without a room, whichever rings";
  manual_clock().advance(seconds(180));
}

}  // namespace
}  // namespace korvane::chat_ws
