/*
 * Drives each rule directly with hand-built items: notify_homework, notify_timeline,
 * notify_next_course and notify_chat. Every rule takes the host, the section's current items, the
 * user's SeenState, the preferences, a quiet flag and a first-dashboard flag, in that order. A
 * rule records what it saw in SeenState and shows notifications through FakeHost, so calls made
 * one after another on the same SeenState behave like successive cycles. take() empties the shown
 * list between checks.
 */
#include "poller/rules.hpp"

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "room_label_cases.hpp"

namespace korvane::poller {
namespace {

using namespace std::chrono;
using ent_client::ChatRoom;
using ent_client::Course;
using ent_client::Homework;
using ent_client::TimelineNotification;
using testing::FakeHost;
using testing::set_local_now;
using testing::Shown;

// These are the default preferences. Under them homework, messages, schedule, video and
// announcements are told, and grades are not.
const config::UserPreferences kDefaults{};

// Fills the two trailing fields the same way for every case, so only id, subject, due date and
// text vary.
Homework homework(std::int64_t id, std::optional<std::string> subject, std::string due, std::string text = "Exercice") {
  return Homework{id, std::move(subject), std::move(due), std::move(text), std::nullopt, true};
}

// The ids run from `from` up to `to`, excluding `to`. The due day comes from the last digit of the
// id, so id 3 is due "2025-03-13" and id 0 is due "2025-03-10".
std::vector<Homework> homework_range(std::int64_t from, std::int64_t to) {
  std::vector<Homework> out;
  for (auto id = from; id < to; ++id) out.push_back(homework(id, "MATHS", "2025-03-1" + std::to_string(id % 10)));
  return out;
}

// Up to three fresh items get one notification each. Any further items are folded into a single
// summary that counts them: 5 fresh items give 3 single notifications plus "+2 autres", and 3 or
// fewer give no summary.
TEST(HomeworkRule, AnnouncesThreeThenOneSummary) {
  struct Case {
    int fresh;
    std::vector<Shown> expected_tail;  // what follows the "Nouveau devoir" notifications
    std::size_t singles;
  };
  const Case cases[] = {
      {5, {{"📚 Nouveaux devoirs", "+2 autres devoirs ajoutés"}}, 3},
      {4, {{"📚 Nouveaux devoirs", "+1 autres devoirs ajoutés"}}, 3},
      {3, {}, 3},
      {1, {}, 1},
  };
  for (const auto& c : cases) {
    FakeHost host;
    SeenState seen;
    auto known = homework_range(0, 10);
    // With the first-dashboard flag set, ids 0 to 9 are recorded but not shown.
    notify_homework(host, known, seen, kDefaults, false, true);  // the first dashboard primes
    ASSERT_TRUE(host.shown.empty());
    auto next = known;
    // Fresh ids start at 100, so they never collide with the known ids 0 to 9.
    for (int i = 0; i < c.fresh; ++i) next.push_back(homework(100 + i, "FR", "2025-03-20", "Lire " + std::to_string(i)));
    notify_homework(host, next, seen, kDefaults, false, false);
    auto shown = host.take();
    ASSERT_EQ(shown.size(), c.singles + c.expected_tail.size()) << c.fresh << " new items";
    // The single notifications are the first fresh items in list order: "Lire 0", "Lire 1" and
    // "Lire 2".
    for (std::size_t i = 0; i < c.singles; ++i)
      EXPECT_EQ(shown[i], (Shown{"📚 Nouveau devoir", "FR — Lire " + std::to_string(i)}));
    for (std::size_t i = 0; i < c.expected_tail.size(); ++i) EXPECT_EQ(shown[c.singles + i], c.expected_tail[i]);
  }
}

TEST(HomeworkRule, WithoutSubjectSaysDevoir) {
  FakeHost host;
  SeenState seen;
  // With no subject, the body starts with "Devoir" where the subject would go.
  notify_homework(host, {homework(1, std::nullopt, "2025-03-11", "Rédaction")}, seen, kDefaults, false, false);
  EXPECT_EQ(host.take(), (std::vector<Shown>{{"📚 Nouveau devoir", "Devoir — Rédaction"}}));
}

// The platform writes descriptions as rich text: the notification shows the lines that the dashboard shows
// (html_text_test.cpp holds the reading's table), after the subject; a description that reads empty leaves the subject
// alone.
TEST(HomeworkRule, TheDescriptionIsShownAsLinesOfText) {
  // The description is read with html_to_text. List items become "• " lines. Style content is
  // dropped. The numeric entity and the unterminated &copy both decode. pre keeps its line breaks
  // and indentation but drops the newline that opens it. A description that reads as empty or
  // whitespace-only leaves the subject with no " — ".
  const std::pair<const char*, const char*> cases[] = {
      {"<p>Lire le chapitre 3</p><ul><li>question a</li><li>question b</li></ul>",
       "FR — Lire le chapitre 3\n• question a\n• question b"},
      {"<style>p.MsoNormal {margin:0cm}</style><p>l&#146;exercice &copy 2025</p>", "FR — l’exercice © 2025"},
      {"<pre>\nfor n in notes:\n    total += n</pre>", "FR — for n in notes:\n    total += n"},
      {"", "FR"},
      {"<p>&nbsp;</p><br>", "FR"},
  };
  for (const auto& [description, body] : cases) {
    FakeHost host;
    SeenState seen;
    notify_homework(host, {homework(1, "FR", "2025-03-11", description)}, seen, kDefaults, false, false);
    EXPECT_EQ(host.take(), (std::vector<Shown>{{"📚 Nouveau devoir", body}})) << description;
  }
}

// A silent call, whether the switch is off or quiet hours are on, still records the ids. That is
// why the later normal call has nothing new to tell.
TEST(HomeworkRule, WhatIsSeenWhileSilentIsNeverAnnounced) {
  auto off = kDefaults;
  off.notifications.homework = false;
  struct Case {
    const char* why;
    const config::UserPreferences& prefs;
    bool quiet;
  };
  for (const Case& c : {Case{"switch off", off, false}, Case{"quiet hours", kDefaults, true}}) {
    FakeHost host;
    SeenState seen;
    notify_homework(host, {homework(1, "A", "2025-03-11")}, seen, c.prefs, c.quiet, false);
    // This runs with the defaults and quiet off, yet shows nothing, because id 1 is already in
    // homework_ids.
    notify_homework(host, {homework(1, "A", "2025-03-11")}, seen, kDefaults, false, false);
    EXPECT_TRUE(host.shown.empty()) << c.why;
    EXPECT_TRUE(seen.homework_ids.contains(1)) << c.why;
  }
}

// The id is stored only under extra["_id"]. Without it, timeline_key falls back to the message and
// the date.
TimelineNotification item(std::optional<std::string> type, std::optional<std::string> message,
                          std::optional<std::string> id = std::nullopt, std::optional<std::string> event = std::nullopt) {
  TimelineNotification n;
  n.type = std::move(type);
  n.event_type = std::move(event);
  n.message = std::move(message);
  if (id) n.extra["_id"] = *id;
  return n;
}

TEST(TimelineRule, CategoryDecidesTitleAndSwitch) {
  struct Case {
    std::optional<std::string> type;
    std::optional<std::string> event;
    const char* title;  // nullptr: not shown with the default switches
  };
  // Each item's group comes from its type and its event type. Both spellings shown, such as
  // messagerie and MESSAGERIE, match. When the two point to different groups, the group listed
  // first wins. Anything unmatched, or absent, is an announcement.
  const Case cases[] = {
      {"messagerie", std::nullopt, "💬 Nouveau message"},
      {"MESSAGERIE", "HOMEWORK", "💬 Nouveau message"},  // the first group wins
      {"Conversation", std::nullopt, "💬 Nouveau message"},
      {"CAHIER_TEXTES", std::nullopt, "📚 Devoirs"},
      {std::nullopt, "diary-new", "📚 Devoirs"},
      {"edt", std::nullopt, "🗓️ Emploi du temps"},
      {"SCHOOL", "emploidutemps", "🗓️ Emploi du temps"},
      {"NOTES", std::nullopt, nullptr},  // grades are off by default
      {"visio", std::nullopt, "🎥 Visioconférence"},
      {"BBB", std::nullopt, "🎥 Visioconférence"},
      {"NEWS", "PUBLISH", "📣 Annonce"},
      {std::nullopt, std::nullopt, "📣 Annonce"},
  };
  int n = 0;
  for (const auto& c : cases) {
    FakeHost host;
    SeenState seen;
    // Each case gets a distinct id, although a fresh SeenState already keeps the cases apart.
    notify_timeline(host, {item(c.type, "Texte", "id" + std::to_string(n++), c.event)}, seen, kDefaults, false, false);
    auto shown = host.take();
    if (!c.title) {
      EXPECT_TRUE(shown.empty()) << c.type.value_or("-");
      continue;
    }
    EXPECT_EQ(shown, (std::vector<Shown>{{c.title, "Texte"}})) << c.type.value_or("-") << " " << c.event.value_or("-");
  }
  // The schedule title carries U+1F5D3 and the variation selector U+FE0F.
  EXPECT_EQ(std::string("🗓️ Emploi du temps").substr(0, 7), "\xF0\x9F\x97\x93\xEF\xB8\x8F");
}

// A timeline message is read as a homework's description is, so that no word is lost; one whose text comes out empty
// is told as one without a message.
TEST(TimelineRule, MessageIsReadAsRichText) {
  struct Case {
    std::optional<std::string> message;
    const char* body;
  };
  // A < or > that does not open a tag stays as text. &nbsp; inside text becomes U+00A0. Ordered
  // lists are numbered "1. ". A message that reads empty, is empty or is absent falls back to the
  // generic body.
  const Case cases[] = {
      {"<p>Réunion <b>demain</b></p>", "Réunion demain"},
      {"Si x < 3 et y > 2 alors x = 2", "Si x < 3 et y > 2 alors x = 2"},
      {"Bravo à tous <3 et merci", "Bravo à tous <3 et merci"},
      {"<p>Sortie</p><p>Départ&nbsp;8h<br>Retour 17h</p>", "Sortie\nDépart\u00A08h\nRetour 17h"},
      {"<p>Apporter :</p><ol><li>le compas</li><li>la règle</li></ol>", "Apporter :\n1. le compas\n2. la règle"},
      {"Tom &amp; Léa", "Tom & Léa"},
      {"<p>&nbsp;</p><br>", "Nouvelle notification Korvane"},
      {"", "Nouvelle notification Korvane"},
      {std::nullopt, "Nouvelle notification Korvane"},
  };
  int n = 0;
  for (const auto& c : cases) {
    FakeHost host;
    SeenState seen;
    notify_timeline(host, {item("NEWS", c.message, "k" + std::to_string(n++))}, seen, kDefaults, false, false);
    EXPECT_EQ(host.take(), (std::vector<Shown>{{"📣 Annonce", c.body}})) << c.message.value_or("(none)");
  }
}

TEST(TimelineRule, KeysMakeEachItemAnnouncedOnce) {
  FakeHost host;
  SeenState seen;
  auto by_id = item("NEWS", "Une", "abc");
  // Four calls with the same _id show one notification; the later calls find the key already in
  // timeline_keys.
  for (int cycle = 0; cycle < 4; ++cycle) notify_timeline(host, {by_id}, seen, kDefaults, false, false);
  EXPECT_EQ(host.take().size(), 1u);

  // Without _id, message and date, two items share the key "-".
  TimelineNotification bare_a, bare_b;
  bare_b.type = "MESSAGERIE";
  // Both items key to "-", so the second is dropped within the same call. Only the first, which
  // has no type, is shown, as an announcement.
  notify_timeline(host, {bare_a, bare_b}, seen, kDefaults, false, false);
  EXPECT_EQ(host.take(), (std::vector<Shown>{{"📣 Annonce", "Nouvelle notification Korvane"}}));
  EXPECT_TRUE(seen.timeline_keys.contains("-"));

  // An _id that is not text falls back to message and date, the date as compact JSON.
  TimelineNotification dated = item("NEWS", "Sortie");
  // A numeric _id is ignored. The key becomes the message, a dash, and the date as compact JSON,
  // so a text date keeps its quotes.
  dated.extra["_id"] = 12;
  dated.date = nlohmann::json{{"$date", 1741593600000}};
  EXPECT_EQ(timeline_key(dated), "Sortie-{\"$date\":1741593600000}");
  dated.date = "2025-03-10";
  EXPECT_EQ(timeline_key(dated), "Sortie-\"2025-03-10\"");
}

// The far-off end keeps the end time out of every check; rooms defaults to {"B12"}.
Course course(std::string start, std::optional<std::string> subject = "MATHS", std::vector<std::string> rooms = {"B12"}) {
  return Course{std::move(subject), std::move(rooms), start, "2099-01-01T00:00:00", {}};
}

// A reminder goes out only when now is later than start minus 6 minutes and earlier than start
// plus 60 seconds. Both limits are exclusive: 5:59.999 before the start is told, 6:00 before is
// not, 59.999 s after is told, and 60 s after is not. reminded_course_start is set only when the
// reminder is shown.
TEST(CourseRule, ReminderWindowIsSixMinutesAheadToOneBehind) {
  struct Case {
    milliseconds before_start;  // now = start - this
    bool shown;
  };
  const Case cases[] = {
      {minutes(5) + seconds(59), true},
      {minutes(6), false},
      {minutes(5) + seconds(59) + milliseconds(999), true},
      {minutes(2), true},
      {milliseconds(0), true},
      {-seconds(59), true},
      {-seconds(59) - milliseconds(999), true},
      {-seconds(60), false},
      {-hours(1), false},
  };
  for (const auto& c : cases) {
    FakeHost host;
    SeenState seen;
    // The extra offset is the negated gap, so now = 10:00:00 − before_start.
    set_local_now("2025-03-10T10:00:00", -c.before_start);
    notify_next_course(host, course("2025-03-10T10:00:00"), seen, kDefaults, false, false);
    EXPECT_EQ(host.take().size(), c.shown ? 1u : 0u) << c.before_start.count() << " ms before";
    EXPECT_EQ(seen.reminded_course_start.has_value(), c.shown);
  }
}

TEST(CourseRule, FiresOncePerStartTextAndNeverAfterSilence) {
  FakeHost host;
  SeenState seen;
  set_local_now("2025-03-10T09:56:00");
  // Four minutes ahead on the first dashboard, this start is recorded without a reminder, so the
  // next call, 2 minutes ahead, stays silent.
  notify_next_course(host, course("2025-03-10T10:00:00"), seen, kDefaults, false, true);  // first dashboard
  set_local_now("2025-03-10T09:58:00");
  notify_next_course(host, course("2025-03-10T10:00:00"), seen, kDefaults, false, false);
  EXPECT_TRUE(host.shown.empty());

  // A later cycle may catch a course that was 6 minutes away before.
  set_local_now("2025-03-10T10:54:00");
  // 10:54 is exactly 6 minutes before 11:00, outside the window, so nothing is shown here.
  notify_next_course(host, course("2025-03-10T11:00:00"), seen, kDefaults, false, false);
  EXPECT_TRUE(host.shown.empty());
  set_local_now("2025-03-10T10:55:00");
  // 10:55 is inside the window. The second call finds "2025-03-10T11:00:00" already recorded, so
  // only one reminder is shown.
  notify_next_course(host, course("2025-03-10T11:00:00"), seen, kDefaults, false, false);
  notify_next_course(host, course("2025-03-10T11:00:00"), seen, kDefaults, false, false);
  EXPECT_EQ(host.take(), (std::vector<Shown>{{"🎥 Cours dans 5 minutes", "MATHS B12"}}));

  // Unparsable start: nothing recorded.
  notify_next_course(host, course("2025-03-10T11:00:00.000Z"), seen, kDefaults, false, false);
  EXPECT_EQ(seen.reminded_course_start, "2025-03-10T11:00:00");
  EXPECT_TRUE(host.shown.empty());
}

// The body is the subject, or "Cours" when there is none, then only the first room after a space.
// The title says 5 minutes whatever the real gap is; here it is 3 minutes.
TEST(CourseRule, BodyTable) {
  struct Case {
    std::optional<std::string> subject;
    std::vector<std::string> rooms;
    const char* body;
  };
  const Case cases[] = {
      {"MATHS", {"B12", "B13"}, "MATHS B12"},
      {"MATHS", {}, "MATHS"},
      {std::nullopt, {}, "Cours"},
      {std::nullopt, {"  B12 "}, "Cours   B12"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    SeenState seen;
    set_local_now("2025-03-10T09:57:00");
    notify_next_course(host, course("2025-03-10T10:00:00", c.subject, c.rooms), seen, kDefaults, false, false);
    EXPECT_EQ(host.take(), (std::vector<Shown>{{"🎥 Cours dans 5 minutes", c.body}}));
  }
}

// A room not yet in room_unread counts from 0. Each rise is told as the difference: a rise of 1
// gives "Nouveau message" and a rise of 2 gives "2 nouveaux messages". A fall is told nothing, but
// it lowers the stored count, so 1 → 2 is told again.
TEST(ChatRule, UnreadSequence) {
  FakeHost host;
  SeenState seen;
  auto room = [](std::int64_t unread) { return ChatRoom{"r1", "group", std::nullopt, "3e B", 0, unread}; };
  const std::pair<std::int64_t, std::vector<Shown>> steps[] = {
      {0, {}},
      {2, {{"💬 3e B", "2 nouveaux messages"}}},
      {3, {{"💬 3e B", "Nouveau message"}}},
      {1, {}},
      {2, {{"💬 3e B", "Nouveau message"}}},
  };
  for (const auto& [unread, expected] : steps) {
    notify_chat(host, {room(unread)}, seen, kDefaults, false, false);
    EXPECT_EQ(host.take(), expected) << "unread " << unread;
  }
}

TEST(ChatRule, LabelsAndSilence) {
  FakeHost host;
  SeenState seen;
  // The label is the name when one is present, else the title, else "Conversation".
  std::vector<ChatRoom> rooms{{"a", "direct", std::nullopt, std::nullopt, 0, 1},
                              {"b", "group", "Titre", std::nullopt, 0, 1},
                              {"c", "group", "Titre", "Nom", 0, 1}};
  // The quiet call stores an unread count of 1 for each room, so raising each to 2 tells one new
  // message per room.
  notify_chat(host, rooms, seen, kDefaults, true, false);  // quiet: recorded only
  EXPECT_TRUE(host.shown.empty());
  for (auto& r : rooms) r.unread = 2;
  notify_chat(host, rooms, seen, kDefaults, false, false);
  EXPECT_EQ(host.take(), (std::vector<Shown>{{"💬 Conversation", "Nouveau message"},
                                             {"💬 Titre", "Nouveau message"},
                                             {"💬 Nom", "Nouveau message"}}));
  // A vanished room keeps its count.
  notify_chat(host, {rooms[0]}, seen, kDefaults, false, false);
  EXPECT_EQ(seen.room_unread.at("c"), 2);

  // Each shared label case gets a fresh SeenState, so an unread count of 1 always counts up from 0
  // and tells one message.
  for (const auto& c : korvane::testing::room_label_cases()) {
    SeenState fresh;
    notify_chat(host, {ChatRoom{"r1", "group", c.title, c.name, 0, 1}}, fresh, kDefaults, false, false);
    EXPECT_EQ(host.take(), (std::vector<Shown>{{"💬 " + c.label, "Nouveau message"}})) << c.what;
  }
}

}  // namespace
}  // namespace korvane::poller
