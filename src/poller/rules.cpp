/*
 * Turns each section of a new dashboard into desktop notifications and updates the user's
 * SeenState so that nothing is announced twice. Each rule first records what it sees: homework
 * ids, timeline keys, the reminded course start and each room's unread count. Only then does it
 * check quiet, first and the matching preference switch, so an item seen while silent is dropped
 * for good. Timeline items get a title by keyword category, and rich-text bodies are read through
 * html_to_text.
 */
#include "poller/rules.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <array>
#include <chrono>
#include <memory>

#include "ent_client/room_label.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"
#include "json/record.hpp"
#include "local_time/local_time.hpp"
#include "poller/html_text.hpp"

namespace korvane::poller {

namespace {

using config::NotificationPreferences;

// The timeline's categories, in the order their keywords are tried.
struct Category {
  // Up to three keywords; a shorter list is padded with empty views, which category_of skips.
  std::array<std::string_view, 3> keywords;
  std::string_view title;
  // Member pointer to the switch in NotificationPreferences that gates this category, read as
  // prefs.notifications.*on.
  bool NotificationPreferences::*on;
};

// Order decides ties: keywords match as substrings anywhere, and the first category with a match
// wins, so a text holding both "NOTE" and "MESSAGERIE" is a message.
constexpr std::array<Category, 5> kCategories{{
    {{"MESSAGERIE", "CONVERSATION"}, "💬 Nouveau message", &NotificationPreferences::messages},
    {{"CAHIER", "HOMEWORK", "DIARY"}, "📚 Devoirs", &NotificationPreferences::homework},
    {{"EDT", "COURSE", "EMPLOIDUTEMPS"}, "🗓️ Emploi du temps", &NotificationPreferences::schedule},
    {{"NOTE", "COMPETENCES"}, "📝 Nouvelle note", &NotificationPreferences::grades},
    {{"VISIO", "BBB"}, "🎥 Visioconférence", &NotificationPreferences::videoconference},
}};
// Fallback when no keyword matches; its keyword list is all empty and never searched.
constexpr Category kAnnouncement{{}, "📣 Annonce", &NotificationPreferences::announcements};

const Category& category_of(const ent_client::TimelineNotification& item) {
  // A missing type or event_type reads as empty, so a message with only a type becomes e.g.
  // "MESSAGERIE ", which still matches.
  std::string text = fmt::format("{} {}", item.type.value_or(""), item.event_type.value_or(""));
  // Full Unicode upper-casing, so "messagerie" and "Cahier" match too.
  framework::gchar_ptr upper(g_utf8_strup(text.c_str(), static_cast<gssize>(text.size())));
  // If upper-casing yields null, the original text is searched, and matching is then
  // case-sensitive.
  std::string_view haystack = upper ? std::string_view(upper.get()) : std::string_view(text);
  for (const Category& category : kCategories)
    for (std::string_view keyword : category.keywords)
      if (!keyword.empty() && haystack.find(keyword) != std::string_view::npos) return category;
  return kAnnouncement;
}

}  // namespace

std::string timeline_text(const std::optional<std::string>& message) {
  std::string text = message ? html_to_text(*message) : std::string();
  return text.empty() ? std::string("Nouvelle notification Korvane") : text;
}

std::string timeline_key(const ent_client::TimelineNotification& item) {
  // Without a string _id, the key is the message plus the serialized date, e.g. "Salut-" with no
  // date; two such items with equal message and date share one key, and only the first is
  // announced.
  if (auto it = item.extra.find("_id"); it != item.extra.end() && it->is_string()) return it->get<std::string>();
  return fmt::format("{}-{}", item.message.value_or(""), item.date ? json::write_value(*item.date) : std::string());
}

void notify_homework(Host& host, const std::vector<ent_client::Homework>& homework, SeenState& seen,
                     const config::UserPreferences& prefs, bool quiet, bool first) {
  // Pointers into the caller's vector, valid only during this call.
  std::vector<const ent_client::Homework*> fresh;
  for (const auto& item : homework)
    if (seen.homework_ids.insert(item.id).second) fresh.push_back(&item);
  if (first || quiet || fresh.empty() || !prefs.notifications.homework) return;
  // At most three single notifications: five fresh items give three, then one "+2 autres devoirs
  // ajoutés".
  for (std::size_t i = 0; i < fresh.size() && i < 3; ++i) {
    std::string subject = fresh[i]->subject_id.value_or("Devoir");
    std::string text = html_to_text(fresh[i]->description);
    host.show_notification("📚 Nouveau devoir", text.empty() ? subject : fmt::format("{} — {}", subject, text));
  }
  if (fresh.size() > 3)
    host.show_notification("📚 Nouveaux devoirs", fmt::format("+{} autres devoirs ajoutés", fresh.size() - 3));
}

void notify_timeline(Host& host, const std::vector<ent_client::TimelineNotification>& items, SeenState& seen,
                     const config::UserPreferences& prefs, bool quiet, bool first) {
  for (const auto& item : items) {
    // The key is recorded before quiet and first are checked; a repeated key later in the same
    // list is skipped too.
    if (!seen.timeline_keys.insert(timeline_key(item)).second || quiet || first) continue;
    const Category& category = category_of(item);
    // Checked after recording, so items of a disabled category stay unannounced even if the switch
    // is turned on later.
    if (!(prefs.notifications.*category.on)) continue;
    host.show_notification(std::string(category.title), timeline_text(item.message));
  }
}

void notify_next_course(Host& host, const std::optional<ent_client::Course>& course, SeenState& seen,
                        const config::UserPreferences& prefs, bool quiet, bool first) {
  using namespace std::chrono;
  if (!course) return;
  // Compared as the raw start string, so a moved course is reminded again.
  if (seen.reminded_course_start == course->startDate) return;
  auto start = local_time::parse_local_date_time(course->startDate);
  if (!start) return;
  // Truncated toward zero twice: 5 min 59 s ahead counts as 5, 59 s behind as 0.
  auto ahead = duration_cast<minutes>(duration_cast<seconds>(*start - framework::clock().now()));
  // For example, 5 min 59 s ahead gives 5 and fires, 6 min ahead gives 6 and does not, 30 s past
  // gives 0 and fires, and 61 s past gives -1 and does not.
  if (ahead.count() < 0 || ahead.count() > 5) return;
  // Recorded even when silent, so a reminder withheld by quiet hours is not shown later in the
  // window.
  seen.reminded_course_start = course->startDate;
  if (quiet || first || !prefs.notifications.schedule) return;
  // The trim drops the trailing space left when there is no room label, e.g. "Maths ".
  std::string body = trim_white_space(fmt::format(
      "{} {}", course->subjectId.value_or("Cours"), course->roomLabels.empty() ? "" : course->roomLabels.front()));
  host.show_notification("🎥 Cours dans 5 minutes", body);
}

void notify_chat(Host& host, const std::vector<ent_client::ChatRoom>& rooms, SeenState& seen,
                 const config::UserPreferences& prefs, bool quiet, bool first) {
  // An empty list changes nothing; rooms missing from a list keep their stored counts.
  if (rooms.empty()) return;
  bool silent = first || quiet || !prefs.notifications.messages;
  for (const auto& room : rooms) {
    // A room met for the first time starts from 0, so if it arrives with 3 unread outside silence,
    // it announces 3.
    auto it = seen.room_unread.try_emplace(room._id, 0).first;
    std::int64_t previous = it->second;
    it->second = room.unread;
    // A fall in unread still lowers the stored count, so later growth is measured from the lower
    // value.
    if (silent || room.unread <= previous) continue;
    std::int64_t grown = room.unread - previous;
    host.show_notification(fmt::format("💬 {}", ent_client::room_label(room)),
                           grown == 1 ? std::string("Nouveau message") : fmt::format("{} nouveaux messages", grown));
  }
}

}  // namespace korvane::poller
