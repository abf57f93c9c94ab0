#include "poller/cycle.hpp"

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "json/record.hpp"

namespace korvane::poller {
namespace {

using namespace std::chrono;
using ent_client::ChatRoom;
using ent_client::Course;
using ent_client::Homework;
using ent_client::TimelineNotification;
using testing::FakeHost;
using testing::manual_clock;
using testing::run_now;
using testing::set_local_now;

config::UserPreferences prefs_with_interval(std::uint64_t secs) {
  config::UserPreferences p;
  p.poll_interval_secs = secs;
  return p;
}

TEST(PollerCycle, IntervalTable) {
  const std::pair<std::uint64_t, seconds> cases[] = {
      {0, seconds(30)}, {10, seconds(30)}, {30, seconds(30)}, {31, seconds(31)}, {600, seconds(600)}};
  for (const auto& [secs, pause] : cases) {
    FakeHost host;
    host.signed_in = false;
    host.prefs = prefs_with_interval(secs);
    Poller poller(host);
    EXPECT_EQ(run_now(poller.cycle()), pause) << secs;
  }
  EXPECT_GT(poll_interval(UINT64_MAX).count(), 0);

  FakeHost unreadable;
  unreadable.prefs = std::unexpected(AppError::internal("illisible"));
  Poller poller(unreadable);
  EXPECT_EQ(run_now(poller.cycle()), seconds(120));
  EXPECT_EQ(unreadable.emitted.size(), 1u) << "the cycle goes on with the defaults";
}

dashboard::Dashboard busy_dashboard(std::int64_t id_base, const std::string& course_start) {
  dashboard::Dashboard d;
  for (int i = 0; i < 10; ++i)
    d.homework.push_back(Homework{id_base + i, "MATHS", "2025-03-1" + std::to_string(i), "Ex", std::nullopt, true});
  for (int i = 0; i < 5; ++i) {
    TimelineNotification n;
    n.type = "NEWS";
    n.message = "Info " + std::to_string(id_base + i);
    n.extra["_id"] = "t" + std::to_string(id_base + i);
    d.notifications.push_back(n);
  }
  d.next_course = Course{"MATHS", {"B12"}, course_start, "2025-03-10T11:00:00", {}};
  d.chat_rooms.push_back(ChatRoom{"room" + std::to_string(id_base), "group", std::nullopt, "Classe", 0, 4});
  return d;
}

TEST(PollerCycle, FirstDashboardPrimesAndIsStillEmitted) {
  set_local_now("2025-03-10T09:58:00");
  FakeHost host;
  host.dashboard = busy_dashboard(1, "2025-03-10T10:00:00");
  Poller poller(host);
  run_now(poller.cycle());
  EXPECT_TRUE(host.shown.empty());
  ASSERT_EQ(host.emitted.size(), 1u);
  EXPECT_EQ(host.emitted[0].first, "dashboard-updated");
  EXPECT_EQ(host.emitted[0].second, json::write(*host.dashboard));

  set_local_now("2025-03-10T09:59:00");
  run_now(poller.cycle());
  EXPECT_TRUE(host.shown.empty()) << "same data, and the course was recorded at the first dashboard";
  EXPECT_EQ(host.emitted.size(), 2u);
}

TEST(PollerCycle, NoSessionOrFailedBuildEmitsNothing) {
  FakeHost host;
  host.signed_in = false;
  Poller poller(host);
  run_now(poller.cycle());
  EXPECT_EQ(host.builds, 0);
  EXPECT_TRUE(host.emitted.empty());
  EXPECT_TRUE(poller.seen(testing::kFirstUser) == SeenState{});

  host.signed_in = true;
  host.dashboard = std::unexpected(AppError::not_authenticated());
  run_now(poller.cycle());
  EXPECT_EQ(host.builds, 1);
  EXPECT_TRUE(host.emitted.empty());
  EXPECT_TRUE(poller.seen(testing::kFirstUser) == SeenState{});
}

TEST(PollerCycle, SecondReadingOfPreferencesDrivesTheRules) {
  set_local_now("2025-03-10T12:00:00");
  FakeHost host;
  host.dashboard = dashboard::Dashboard{};
  Poller poller(host);
  run_now(poller.cycle());  // primes

  host.dashboard->homework.push_back(Homework{7, "FR", "2025-03-12", "Lire", std::nullopt, true});
  auto quiet_now = config::UserPreferences{};
  quiet_now.quiet_hours = {true, "11:00", "13:00"};
  host.prefs_after_build = quiet_now;
  run_now(poller.cycle());
  EXPECT_TRUE(host.shown.empty()) << "quiet hours read after the build apply";

  // Unreadable after the build: the defaults (no quiet hours) apply.
  host.dashboard->homework.push_back(Homework{8, "FR", "2025-03-12", "Écrire", std::nullopt, true});
  host.prefs_after_build = std::unexpected(AppError::internal("illisible"));
  run_now(poller.cycle());
  EXPECT_EQ(host.take(), (std::vector<testing::Shown>{{"📚 Nouveau devoir", "FR — Écrire"}}));
}

// Whoever signs in after another user, on the same platform or with the same id on another one, and
// is met for the first time: their first dashboard primes their memory and tells them nothing, as the
// first after start-up does; from then on their news is told.
TEST(PollerCycle, AUserMetForTheFirstTimeStartsPrimedWithoutAFlood) {
  for (const session::Account& next : {testing::kSecondUser, testing::kFirstIdElsewhere}) {
    const std::string what = next.server_url + " " + next.user_id;
    set_local_now("2025-03-10T08:00:00");
    FakeHost host;
    host.dashboard = busy_dashboard(1, "2025-03-12T08:00:00");
    Poller poller(host);
    run_now(poller.cycle());
    host.signed_in = false;
    run_now(poller.cycle());
    EXPECT_EQ(host.emitted.size(), 1u) << what;

    host.sign_in(next);
    host.dashboard = busy_dashboard(100, "2025-03-10T08:03:00");
    run_now(poller.cycle());
    EXPECT_EQ(host.take(), std::vector<testing::Shown>{}) << what << ": 10 homework, 5 items, a course, a room";
    ASSERT_EQ(host.emitted.size(), 2u) << what;
    EXPECT_EQ(host.emitted[1].second, json::write(*host.dashboard)) << what;

    host.dashboard->homework.push_back(Homework{200, "SVT", "2025-03-12", "Schéma", std::nullopt, true});
    run_now(poller.cycle());
    EXPECT_EQ(host.take(), (std::vector<testing::Shown>{{"📚 Nouveau devoir", "SVT — Schéma"}})) << what;
  }
}

// An hour later, one new item in each section: a homework, a timeline item, the next course (3 minutes
// ahead) and a message in the room.
void add_news(dashboard::Dashboard& d) {
  set_local_now("2025-03-10T09:57:00");
  d.homework.push_back(Homework{300, "SVT", "2025-03-12", "Schéma", std::nullopt, true});
  TimelineNotification item;
  item.type = "NEWS";
  item.message = "<b>Sortie</b> au musée";
  item.extra["_id"] = "t300";
  d.notifications.push_back(item);
  d.next_course = Course{"PHYSIQUE", {"C3"}, "2025-03-10T10:00:00", "2025-03-10T11:00:00", {}};
  d.chat_rooms.at(0).unread += 1;
}
// What is told of them, each once.
const std::vector<testing::Shown> kNewsTold{{"📚 Nouveau devoir", "SVT — Schéma"},
                                            {"📣 Annonce", "Sortie au musée"},
                                            {"🎥 Cours dans 5 minutes", "PHYSIQUE C3"},
                                            {"💬 Classe", "Nouveau message"}};

// A user's first polls meet sections that failed (connection resets, time-outs, a status or a body that is not the
// section's data, which the client reads as an empty list; the builder tells them apart, and its own cases are in the
// dashboard's integration suite): the dashboard shows those sections empty, and each list primes the memory at its
// first fetch that brought its data instead. A list that failed is primed without a word when it comes back,
// whatever it holds by then, and only what comes after is told. A course about to start is no old item: its reminder
// was primed by the user's first dashboard, so a timetable that comes back with a course minutes ahead tells it.
TEST(PollerCycle, AFailedSectionIsPrimedWhenItFirstComesBack) {
  using dashboard::Sections;
  struct Case {
    const char* what;
    Sections failed;
    int failed_cycles;
  };
  const Case cases[] = {
      {"timeline and rooms reset", Sections{.notifications = true, .chat_rooms = true}, 1},
      {"timetable and homework timed out", Sections{.next_course = true, .homework = true}, 1},
      {"every section, three cycles running", Sections{true, true, true, true}, 3},
  };
  for (const auto& c : cases) {
    set_local_now("2025-03-10T08:00:00");
    FakeHost host;
    Poller poller(host);
    // 10 homework, 5 timeline items, a course in 3 minutes and 4 unread messages, all there before.
    host.dashboard = busy_dashboard(1, "2025-03-10T08:03:00");
    host.failed = c.failed;
    for (int i = 0; i < c.failed_cycles; ++i) run_now(poller.cycle());
    EXPECT_EQ(host.take(), std::vector<testing::Shown>{}) << c.what;

    host.failed = {};
    run_now(poller.cycle());
    const std::vector<testing::Shown> reminder{{"🎥 Cours dans 5 minutes", "MATHS B12"}};
    EXPECT_EQ(host.take(), c.failed.next_course ? reminder : std::vector<testing::Shown>{})
        << c.what << ": nothing old told when the sections come back, a course about to start told";
    run_now(poller.cycle());
    EXPECT_EQ(host.take(), std::vector<testing::Shown>{}) << c.what << ": the reminder told once";
    EXPECT_EQ(host.emitted.size(), static_cast<std::size_t>(c.failed_cycles) + 2) << c.what;

    add_news(*host.dashboard);
    run_now(poller.cycle());
    run_now(poller.cycle());
    EXPECT_EQ(host.take(), kNewsTold) << c.what << ": what is new afterwards is told, once";
  }
}

// A section that a cycle had already fetched keeps its memory through the failures that follow: it comes back
// without a word for what it held, and tells what came meanwhile.
TEST(PollerCycle, AFailureLeavesAPrimedSectionAsItWas) {
  using dashboard::Sections;
  const std::pair<const char*, Sections> cases[] = {
      {"homework", Sections{.homework = true}},
      {"timeline", Sections{.notifications = true}},
      {"next course", Sections{.next_course = true}},
      {"chat rooms", Sections{.chat_rooms = true}},
      {"every section", Sections{true, true, true, true}},
  };
  for (const auto& [what, failed] : cases) {
    set_local_now("2025-03-10T08:00:00");
    FakeHost host;
    Poller poller(host);
    host.dashboard = busy_dashboard(1, "2025-03-10T08:03:00");
    run_now(poller.cycle());  // primes every section
    const SeenState primed = poller.seen(testing::kFirstUser);

    host.failed = failed;
    run_now(poller.cycle());
    run_now(poller.cycle());
    EXPECT_TRUE(poller.seen(testing::kFirstUser) == primed) << what << ": nothing forgotten, nothing added";

    host.failed = {};
    run_now(poller.cycle());
    EXPECT_EQ(host.take(), std::vector<testing::Shown>{}) << what << ": the same items back";
    add_news(*host.dashboard);
    run_now(poller.cycle());
    EXPECT_EQ(host.take(), kNewsTold) << what;
  }
}

// Two users of one class take turns: a room they both belong to has an unread count of each, and the
// class's homework posted while one of them is signed in is news to the other when they come back.
TEST(PollerCycle, EachUserIsToldFromTheirOwnMemory) {
  set_local_now("2025-03-10T12:00:00");
  auto class_dashboard = [](std::vector<std::int64_t> homework, std::int64_t club_unread) {
    dashboard::Dashboard d;
    for (std::int64_t id : homework)
      d.homework.push_back(Homework{id, "HG", "2025-03-1" + std::to_string(id), "Carte " + std::to_string(id),
                                    std::nullopt, true});
    d.chat_rooms.push_back(ChatRoom{"club", "group", "Club commun", std::nullopt, 0, club_unread});
    return d;
  };
  using testing::kFirstUser;
  using testing::kSecondUser;
  using Told = std::vector<testing::Shown>;
  FakeHost host;
  Poller poller(host);
  host.dashboard = class_dashboard({1}, 6);
  run_now(poller.cycle());  // the first user's first dashboard
  host.sign_in(kSecondUser);
  host.dashboard = class_dashboard({1}, 3);
  run_now(poller.cycle());  // the second user's first dashboard
  EXPECT_EQ(host.take(), Told{});

  host.sign_in(kFirstUser);
  host.dashboard = class_dashboard({1}, 6);
  run_now(poller.cycle());
  EXPECT_EQ(host.take(), Told{}) << "the first user's 6 unread are those they had";

  host.dashboard = class_dashboard({1, 2}, 7);
  run_now(poller.cycle());
  EXPECT_EQ(host.take(), (Told{{"📚 Nouveau devoir", "HG — Carte 2"}, {"💬 Club commun", "Nouveau message"}}));
  run_now(poller.cycle());
  host.signed_in = false;
  run_now(poller.cycle());
  host.sign_in(kFirstUser);
  run_now(poller.cycle());
  EXPECT_EQ(host.take(), Told{}) << "told once, across a sign-out and a sign-in";

  host.sign_in(kSecondUser);
  host.dashboard = class_dashboard({1, 2}, 5);
  run_now(poller.cycle());
  EXPECT_EQ(host.take(), (Told{{"📚 Nouveau devoir", "HG — Carte 2"}, {"💬 Club commun", "2 nouveaux messages"}}))
      << "the class's homework and the room's growth, from the second user's own memory";
  EXPECT_EQ(poller.seen(kFirstUser).room_unread.at("club"), 7);
  EXPECT_EQ(poller.seen(kSecondUser).room_unread.at("club"), 5);
}

// A platform that holds the dashboard's requests open: the cycle answers its pause at once,
// the cycles that come due meanwhile start no second build, and the build announces its
// dashboard whenever it ends.
TEST(PollerCycle, ASlowBuildNeverHoldsUpTheNextCycle) {
  set_local_now("2025-03-10T12:00:00");
  FakeHost host;
  host.hold_builds = true;
  host.dashboard = dashboard::Dashboard{};
  Poller poller(host);
  EXPECT_EQ(run_now(poller.cycle()), seconds(120));
  EXPECT_EQ(run_now(poller.cycle()), seconds(120));
  EXPECT_EQ(host.builds, 1);
  EXPECT_TRUE(host.emitted.empty());

  host.release();
  EXPECT_EQ(host.emitted.size(), 1u);
  EXPECT_TRUE(poller.seen(testing::kFirstUser).primed == (dashboard::Sections{true, true, true, true}));
  host.hold_builds = false;
  host.dashboard->homework.push_back(Homework{9, "SVT", "2025-03-12", "Schéma", std::nullopt, true});
  run_now(poller.cycle());
  EXPECT_EQ(host.builds, 2);
  EXPECT_EQ(host.take(), (std::vector<testing::Shown>{{"📚 Nouveau devoir", "SVT — Schéma"}}));
}

// A sign-out, alone or followed by another user's sign-in, while a cycle's build is out or while
// the cycle reads the preferences again: that cycle announces nothing and remembers nothing of
// the dashboard it got, and the next cycle is the new session's.
TEST(PollerCycle, ACycleWhoseSessionEndedMeanwhileAnnouncesNothing) {
  enum class When { Build, SecondRead };
  struct Case {
    const char* what;
    When when;
    bool another_signs_in;
  };
  const Case cases[] = {
      {"signed out during the build", When::Build, false},
      {"another user during the build", When::Build, true},
      {"signed out during the second read", When::SecondRead, false},
      {"another user during the second read", When::SecondRead, true},
  };
  for (const auto& c : cases) {
    set_local_now("2025-03-10T08:00:00");
    FakeHost host;
    host.dashboard = busy_dashboard(1, "2025-03-12T08:00:00");
    Poller poller(host);
    run_now(poller.cycle());  // the first user's first dashboard primes
    const SeenState before = poller.seen(testing::kFirstUser);

    // The first user's next dashboard has news of every kind, a course in 3 minutes included.
    host.dashboard = busy_dashboard(50, "2025-03-10T08:03:00");
    auto session_changes = [&] {
      if (c.another_signs_in) {
        host.sign_in(testing::kSecondUser);
      } else {
        host.signed_in = false;
        ++host.generation;
      }
    };
    if (c.when == When::Build) {
      host.hold_builds = true;
      run_now(poller.cycle());
      session_changes();
      host.release();
      host.hold_builds = false;
    } else {
      host.during_second_read = session_changes;
      run_now(poller.cycle());
      host.during_second_read = nullptr;
    }
    EXPECT_EQ(host.take(), std::vector<testing::Shown>{}) << c.what;
    EXPECT_EQ(host.emitted.size(), 1u) << c.what;
    EXPECT_TRUE(poller.seen(testing::kFirstUser) == before) << c.what << ": nothing of that dashboard is remembered";
    EXPECT_TRUE(poller.seen(testing::kSecondUser) == SeenState{}) << c.what;

    // The next cycle builds for whoever is signed in now: the first user again, whose news it
    // announces, or the other user, whose first dashboard it is.
    if (!c.another_signs_in) host.sign_in(testing::kFirstUser);
    host.dashboard = busy_dashboard(100, "2025-03-10T08:03:00");
    run_now(poller.cycle());
    auto shown = host.take();
    if (c.another_signs_in) {
      EXPECT_EQ(shown, std::vector<testing::Shown>{}) << c.what;
    } else {
      ASSERT_FALSE(shown.empty()) << c.what;
      EXPECT_EQ(shown.front(), (testing::Shown{"📚 Nouveau devoir", "MATHS — Ex"})) << c.what;
      EXPECT_EQ(shown.back(), (testing::Shown{"💬 Classe", "4 nouveaux messages"})) << c.what;
    }
    ASSERT_EQ(host.emitted.size(), 2u) << c.what;
    EXPECT_EQ(host.emitted[1].second, json::write(*host.dashboard)) << c.what;
  }
}

TEST(PollerRun, FirstCycleAtOnceThenOneEveryInterval) {
  auto& clock = manual_clock();
  set_local_now("2025-03-10T08:00:00");
  FakeHost host;
  host.prefs = prefs_with_interval(45);
  Poller poller(host);
  auto pending = clock.sleepers();
  poller.run().detach().resume();  // never ends; it lives on in the clock's sleepers
  EXPECT_EQ(host.emitted.size(), 1u);
  EXPECT_EQ(clock.sleepers(), pending + 1);
  clock.advance(milliseconds(44'999));
  EXPECT_EQ(host.emitted.size(), 1u);
  clock.advance(milliseconds(1));
  EXPECT_EQ(host.emitted.size(), 2u);
  // A new interval takes effect with the wait that ends the next cycle.
  host.prefs = prefs_with_interval(600);
  clock.advance(seconds(45));
  EXPECT_EQ(host.emitted.size(), 3u);
  clock.advance(seconds(599));
  EXPECT_EQ(host.emitted.size(), 3u);
  clock.advance(seconds(1));
  EXPECT_EQ(host.emitted.size(), 4u);
}

}  // namespace
}  // namespace korvane::poller
