// From a "call-started" frame to an announced call, the announcement's order of effects and
// the indicator's reset on the runtime's clock, and the browser address of a call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "chat_ws/announce.hpp"
#include "framework/clock.hpp"
#include "framework/runtime.hpp"
#include "json/record.hpp"
#include "local_time/local_time.hpp"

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
  framework::Task<Result<config::UserPreferences>> preferences() override { co_return prefs; }
  std::uint64_t hold(std::string event, std::string payload) override {
    add("hold " + event + " " + payload);
    return ++tickets_;
  }
  void release(std::string event, std::uint64_t ticket) override {
    add("release " + event + " " + std::to_string(ticket));
  }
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

// Announces on the runtime, as the chat's read loop does.
void announce_now(const std::shared_ptr<RecordingHost>& host, IncomingCall call) {
  framework::Runtime::get().block_on(announce_with(host, std::move(call)));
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
  announce_now(host, {"r1", "Premier", false});
  manual_clock().advance(seconds(100));
  announce_now(host, {"r2", "Second", false});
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

}  // namespace
}  // namespace korvane::chat_ws
