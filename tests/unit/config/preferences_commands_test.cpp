// The user's preferences through their two command bodies and `load_preferences`: the
// file's exact layout, what a damaged file reads as, and the argument's forms.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "commands/settings.hpp"
#include "json/record.hpp"
#include "config/preferences.hpp"
#include "test_support.hpp"

namespace korvane::commands {
namespace {

// The answer as the command table writes it: compact JSON.
Result<std::string> get_preferences_text() {
  // Errors pass through unchanged, so tests check an error's message and a success's exact text
  // through the same helper.
  auto answer = get_preferences();
  if (!answer) return std::unexpected(answer.error());
  return korvane::json::write(*answer);
}

// The command's argument as the command table reads it: the record's own reader.
std::expected<config::UserPreferences, std::string> read_preferences_arg(const nlohmann::json& value) {
  // Only the reader's message is kept, so failing cases can search it for a fragment.
  auto read = korvane::json::read_value<config::UserPreferences>(value);
  if (!read) return std::unexpected(read.error().message);
  return *read;
}

using config::UserPreferences;
using config::testing::read_file;
using config::testing::write_file;

// The exact saved form: two-space indentation, one key per line in this order, nested records
// opened on their key's line, and no line feed after the last brace, seventeen lines in all.
constexpr const char* kDefaultFile =
    "{\n"
    "  \"notifications\": {\n"
    "    \"messages\": true,\n"
    "    \"homework\": true,\n"
    "    \"schedule\": true,\n"
    "    \"grades\": false,\n"
    "    \"announcements\": true,\n"
    "    \"videoconference\": true\n"
    "  },\n"
    "  \"quiet_hours\": {\n"
    "    \"enabled\": false,\n"
    "    \"start\": \"22:00\",\n"
    "    \"end\": \"07:00\"\n"
    "  },\n"
    "  \"poll_interval_secs\": 120,\n"
    "  \"launch_at_startup\": true\n"
    "}";

constexpr const char* kDefaultJson =
    R"({"notifications":{"messages":true,"homework":true,"schedule":true,"grades":false,"announcements":true,)"
    R"("videoconference":true},"quiet_hours":{"enabled":false,"start":"22:00","end":"07:00"},)"
    R"("poll_interval_secs":120,"launch_at_startup":true})";

// SettingsHome gives each test a fresh HOME with XDG_CONFIG_HOME unset, so file() names
// preferences.json in that test's own settings folder, removed with the home when the test ends.
class PreferencesCommands : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return home_.folder() / "preferences.json"; }
  config::testing::SettingsHome home_;
};

TEST_F(PreferencesCommands, TheDefaultRecord) {
  const UserPreferences p;
  // These values match kDefaultFile: every notification on except grades, quiet hours off from
  // 22:00 to 07:00, a 120-second interval, launch at startup on.
  EXPECT_EQ(p.notifications, (config::NotificationPreferences{true, true, true, false, true, true}));
  EXPECT_EQ(p.quiet_hours, (config::QuietHours{false, "22:00", "07:00"}));
  EXPECT_EQ(config::QuietHours::defaults(), p.quiet_hours);
  EXPECT_EQ(config::default_quiet_start(), "22:00");
  EXPECT_EQ(config::default_quiet_end(), "07:00");
  EXPECT_EQ(p.poll_interval_secs, 120u);
  EXPECT_TRUE(p.launch_at_startup);
}

// Reading with no file answers the default and still creates the settings folder, as the checks
// below confirm, while the file itself stays absent.
TEST_F(PreferencesCommands, WithoutAFileAnswersTheDefaultAndWritesNothing) {
  auto answer = get_preferences_text();
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(*answer, kDefaultJson);
  EXPECT_TRUE(std::filesystem::is_directory(home_.folder()));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PreferencesCommands, SavesTheDefaultAsSeventeenLinesWithoutAFinalLineFeed) {
  // Under a umask of 077 the new file gets 0600; the save writes the seventeen-line form, and
  // reading it back answers the compact default.
  config::testing::UmaskOverride mask(077);
  ASSERT_TRUE(save_preferences(UserPreferences{}).has_value());
  EXPECT_EQ(read_file(file()), kDefaultFile);
  EXPECT_EQ(config::testing::mode_of(file()), 0600u);
  EXPECT_EQ(get_preferences_text().value_or(""), kDefaultJson);
}

TEST_F(PreferencesCommands, ReadsTheFileOrFallsBackToTheDefault) {
  struct Case {
    const char* name;
    std::string content;
    UserPreferences expected;
  };
  // with starts from the default record and applies one change, so each expected value differs
  // from the default only in the fields the case names.
  auto with = [](auto change) {
    UserPreferences p;
    change(p);
    return p;
  };
  const UserPreferences defaults;
  // Objects may omit any field, which keeps its default; arrays fill fields by position; unknown
  // keys are skipped; times take any text. Wrong types, repeated keys, comments, a byte-order mark
  // or trailing text yield the default.
  const std::vector<Case> cases = {
      {"empty object", "{}", defaults},
      {"empty array", "[]", defaults},
      {"only the interval", R"({"poll_interval_secs": 60})", with([](auto& p) { p.poll_interval_secs = 60; })},
      {"only quiet hours on", R"({"quiet_hours": {"enabled": true}})",
       with([](auto& p) { p.quiet_hours.enabled = true; })},
      {"whitespace around", " \t\r\n{\"poll_interval_secs\": 7}\n ", with([](auto& p) { p.poll_interval_secs = 7; })},
      {"largest interval", R"({"poll_interval_secs": 18446744073709551615})",
       with([](auto& p) { p.poll_interval_secs = std::numeric_limits<std::uint64_t>::max(); })},
      {"zero interval", R"({"poll_interval_secs": 0})", with([](auto& p) { p.poll_interval_secs = 0; })},
      {"unknown key", R"({"theme": {"dark": [1, null]}, "launch_at_startup": false})",
       with([](auto& p) { p.launch_at_startup = false; })},
      {"any text as a time", R"({"quiet_hours": {"start": "ab", "end": "\u00e9\n"}})",
       with([](auto& p) { p.quiet_hours.start = "ab", p.quiet_hours.end = "é\n"; })},
      {"array forms", R"([[false], [true, "23:00"], 30])", with([](auto& p) {
         // By position: the first element is the notification list, whose first item is messages;
         // the second is quiet hours, enabled then start; the third is the interval; omitted
         // elements keep defaults.
         p.notifications.messages = false;
         p.quiet_hours.enabled = true;
         p.quiet_hours.start = "23:00";
         p.poll_interval_secs = 30;
       })},
      // One bad value gives the default record as a whole, not just that field.
      {"grades as a string", R"({"launch_at_startup": false, "notifications": {"grades": "true"}})", defaults},
      {"negative interval", R"({"launch_at_startup": false, "poll_interval_secs": -5})", defaults},
      {"fractional interval", R"({"launch_at_startup": false, "poll_interval_secs": 2.5})", defaults},
      {"interval with a fraction", R"({"poll_interval_secs": 120.0})", defaults},
      {"interval with an exponent", R"({"poll_interval_secs": 1e2})", defaults},
      {"interval as digits", R"({"poll_interval_secs": "60"})", defaults},
      {"interval out of range", R"({"poll_interval_secs": 18446744073709551616})", defaults},
      {"null start", R"({"launch_at_startup": false, "quiet_hours": {"start": null}})", defaults},
      {"null record", R"({"notifications": null})", defaults},
      {"repeated key", R"({"poll_interval_secs": 60, "poll_interval_secs": 60})", defaults},
      {"repeated nested key", R"({"quiet_hours": {"enabled": true, "enabled": true}})", defaults},
      {"trailing comma", R"({"poll_interval_secs": 60,})", defaults},
      {"comment", "{\"poll_interval_secs\": 60 /* one minute */}", defaults},
      {"byte-order mark", "\xEF\xBB\xBF{\"poll_interval_secs\": 60}", defaults},
      {"text after the value", R"({"poll_interval_secs": 60} x)", defaults},
      {"two values", R"({} {})", defaults},
      {"too many elements", R"([{}, {}, 1, true, 5])", defaults},
      {"null", "null", defaults},
      {"empty file", "", defaults},
  };
  // Each case overwrites the same file; bad cases that also set launch_at_startup to false show
  // that valid fields are dropped too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.content);
    auto loaded = config::load_preferences();
    // Damaged content is never an error: load_preferences succeeds for every case, and only
    // unreadable files, tested next, fail.
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(*loaded, c.expected);
    // The damaged file is left as it was.
    EXPECT_EQ(read_file(file()), c.content);
  }
}

TEST_F(PreferencesCommands, UnreadableFilesFailAsInternal) {
  // Bytes that are not UTF-8 fail as Internal rather than falling back like malformed JSON; a
  // folder in the file's place fails both the load and the save with the system error text.
  write_file(file(), "{\"quiet_hours\": {\"start\": \"caf\xE9\"}}");
  auto latin1 = get_preferences_text();
  ASSERT_FALSE(latin1.has_value());
  EXPECT_EQ(latin1.error().message(), "Erreur interne: the file is not valid UTF-8 text");

  std::filesystem::remove(file());
  std::filesystem::create_directory(file());
  auto folder = config::load_preferences();
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(), "Erreur interne: Is a directory (os error 21)");
  auto saved = save_preferences(UserPreferences{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Erreur interne: Is a directory (os error 21)");
}

TEST_F(PreferencesCommands, ASaveDropsUnknownKeysAndKeepsAnyText) {
  write_file(file(), R"({"theme": "dark", "poll_interval_secs": 60})");
  auto loaded = config::load_preferences();
  ASSERT_TRUE(loaded.has_value());
  // start gets text that is no time of day, and end a quote, a backslash, a tab, a control byte
  // and a non-ASCII letter, to test escaping on save.
  loaded->quiet_hours.start = "ab";
  loaded->quiet_hours.end = "\"\\\t\x01é";
  loaded->poll_interval_secs = 0;
  ASSERT_TRUE(save_preferences(*loaded).has_value());

  const std::string text = read_file(file());
  EXPECT_EQ(text.find("theme"), std::string::npos);
  EXPECT_NE(text.find("    \"end\": \"\\\"\\\\\\t\\u0001é\"\n"), std::string::npos) << text;
  auto back = config::load_preferences();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *loaded);
  EXPECT_EQ(back->poll_interval_secs, 0u);
}

TEST(PreferencesArgument, ReadsTheObjectAndArrayForms) {
  struct Case {
    const char* name;
    const char* json;
    config::NotificationPreferences notifications;
    std::uint64_t interval;
  };
  // Missing fields take defaults, so grades alone set to true gives six trues; the array form sets
  // all six notifications by position; unknown keys are skipped. Quiet hours and launch at startup
  // stay default throughout.
  const std::vector<Case> cases = {
      {"only grades", R"({"notifications":{"grades":true}})", {true, true, true, true, true, true}, 120},
      {"array of one array of six booleans",
       R"([[false,true,false,true,false,true]])",
       {false, true, false, true, false, true},
       120},
      {"empty object", R"({})", {}, 120},
      {"unknown keys skipped", R"({"x":[{"y":null}],"poll_interval_secs":45})", {}, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read_preferences_arg(nlohmann::json::parse(c.json));
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->notifications, c.notifications);
    EXPECT_EQ(got->quiet_hours, config::QuietHours::defaults());
    EXPECT_EQ(got->poll_interval_secs, c.interval);
    EXPECT_TRUE(got->launch_at_startup);
  }
}

TEST(PreferencesArgument, RefusesValuesThatAreNoRecord) {
  struct Case {
    const char* json;
    const char* message_part;
  };
  // Unlike the file loader, the argument reader refuses a bad value with a message naming what it
  // found or expected; array forms fail with five elements at the top or seven booleans inside.
  const std::vector<Case> cases = {
      {R"({"poll_interval_secs":"60"})", "string \"60\""},
      {R"({"poll_interval_secs":-1})", "integer `-1`"},
      {R"({"poll_interval_secs":1.5})", "1.5"},
      {R"({"notifications":null})", "struct NotificationPreferences"},
      {R"({"quiet_hours":"22:00"})", "struct QuietHours"},
      {R"({"quiet_hours":{"start":7}})", "integer `7`"},
      {R"([[],[],1,true,"x"])", "fewer elements in array"},
      {R"([[true,true,true,true,true,true,true]])", "fewer elements in array"},
      {R"(null)", "struct UserPreferences"},
      {R"(true)", "struct UserPreferences"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto got = read_preferences_arg(nlohmann::json::parse(c.json));
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().find(c.message_part), std::string::npos) << got.error();
  }
}

}  // namespace
}  // namespace korvane::commands
