// The user's preferences: which desktop notifications to raise, the quiet hours, the
// poller's pause and the start-with-the-desktop switch. They live as JSON in
// "preferences.json" in the settings folder, read anew at every use. A missing file,
// or a text the reader refuses, gives the defaults: the poller and the call
// announcement must always have preferences to follow.
#pragma once

#include <cstdint>
#include <string>

#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "json/describe.hpp"

namespace korvane::config {

// The quiet hours' defaults, "22:00" and "07:00"; they also fill a missing `start`
// or `end` on reading.
std::string default_quiet_start();
std::string default_quiet_end();

struct NotificationPreferences {
  bool messages = true;
  bool homework = true;
  bool schedule = true;
  bool grades = false;
  bool announcements = true;
  bool videoconference = true;

  bool operator==(const NotificationPreferences&) const = default;
};

// `start` and `end` are local times written "%H:%M"; any text is stored as it is, and
// the quiet-hours test decides what a text that is no time means.
struct QuietHours {
  bool enabled = false;
  std::string start = default_quiet_start();
  std::string end = default_quiet_end();

  // Off, from "22:00" to "07:00"; the same as a value-initialised record.
  static QuietHours defaults() { return QuietHours{}; }

  bool operator==(const QuietHours&) const = default;
};

// A value-initialised record is the default record.
struct UserPreferences {
  NotificationPreferences notifications;
  QuietHours quiet_hours = QuietHours::defaults();
  std::uint64_t poll_interval_secs = 120;
  bool launch_at_startup = true;

  bool operator==(const UserPreferences&) const = default;
};

// Every key is optional at every level, in the object and in the array form.
constexpr auto describe(json::Tag<NotificationPreferences>) {
  using N = NotificationPreferences;
  return json::record<N>("NotificationPreferences", json::defaulted("messages", &N::messages),
                         json::defaulted("homework", &N::homework), json::defaulted("schedule", &N::schedule),
                         json::defaulted("grades", &N::grades), json::defaulted("announcements", &N::announcements),
                         json::defaulted("videoconference", &N::videoconference));
}

constexpr auto describe(json::Tag<QuietHours>) {
  return json::record<QuietHours>("QuietHours", json::defaulted("enabled", &QuietHours::enabled),
                                  json::defaulted("start", &QuietHours::start, &default_quiet_start),
                                  json::defaulted("end", &QuietHours::end, &default_quiet_end));
}

constexpr auto describe(json::Tag<UserPreferences>) {
  using P = UserPreferences;
  return json::record<P>("UserPreferences", json::defaulted("notifications", &P::notifications),
                         json::defaulted("quiet_hours", &P::quiet_hours, &QuietHours::defaults),
                         json::defaulted("poll_interval_secs", &P::poll_interval_secs),
                         json::defaulted("launch_at_startup", &P::launch_at_startup));
}

// The file's name inside the settings folder.
inline constexpr const char* kPreferencesFileName = "preferences.json";

// Reads the file: the default record when its metadata cannot be read (no file) or
// when its text fails the JSON reader, which is dropped without a word; Internal when
// it cannot be read as UTF-8 text. Changes nothing on disk but the folder creation.
Result<UserPreferences> load_preferences();
// load_preferences on a worker, for the runtime's tasks: the runtime thread never waits for the disk.
framework::Task<Result<UserPreferences>> load_preferences_on_worker();

}  // namespace korvane::config
