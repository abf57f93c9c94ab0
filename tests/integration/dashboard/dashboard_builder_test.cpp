// The dashboard builder against the local platform. Sessions are put into SessionState
// directly (signed in on a client of our own), so the keyring is never touched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "commands/dashboard.hpp"
#include "framework/runtime.hpp"
#include "json/record.hpp"
#include "support/call.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_test.hpp"
#include "support/poller_at_work.hpp"

namespace korvane::testing {
namespace {

using json = nlohmann::json;

// Each step stops at its first failure and returns that step's error: creating the client for the
// server, logging in with the demo login and password, then reading the profile. Only when all
// three succeed is a session built from the client, the profile and the server URL.
framework::Task<Result<session::Session>> sign_in(std::string server) {
  auto client = ent_client::EntClient::create(server);
  if (!client) co_return std::unexpected(client.error());
  if (auto ok = co_await client->login(kDemoLogin, kDemoPassword); !ok) co_return std::unexpected(ok.error());
  auto user = co_await client->userinfo();
  if (!user) co_return std::unexpected(user.error());
  co_return session::Session{*client, std::move(*user), server};
}

// Every test talks to the local platform through its control routes. The helpers sign in, read the
// platform's request log and make chosen routes answer as a case needs.
class DashboardBuilder : public PlatformTest {
 protected:

  // Signs in and forgets the sign-in's own requests.
  std::shared_ptr<session::SessionState> signed_in() {
    // The sign-in runs to completion on the calling thread. If it fails, the failure is recorded
    // and the state is returned with no session in it.
    auto session = run(sign_in(platform().http_url()));
    EXPECT_TRUE(session.has_value()) << session.error().message();
    auto state = std::make_shared<session::SessionState>();
    if (session) state->replace(std::move(*session));
    // The platform's request log is cleared after the sign-in, so each count and order checked
    // later covers only the builder's own requests.
    platform().control("DELETE", "/requests");
    return state;
  }
  // The paths come back in the order the platform logged the requests, which is the order the
  // assertions on sequence rely on.
  std::vector<std::string> request_paths() {
    std::vector<std::string> paths;
    for (const auto& r : platform().all_requests()) paths.push_back(r["path"].get<std::string>());
    return paths;
  }
  // True as soon as any profile request in the log was answered with status 200.
  bool profile_answered() {
    for (const auto& r : platform().requests("/auth/oauth2/userinfo"))
      if (r["status"] == 200) return true;
    return false;
  }
  // The prefix is stored in the answer itself, so the platform gives this answer to requests whose
  // path starts with it. The other fields, such as status, body, drop, delayMs or times, shape
  // what it sends back.
  void override_answer(const std::string& prefix, json answer) {
    answer["pathPrefix"] = prefix;
    platform().control("POST", "/overrides", answer);
  }
};

// rfind with a start position of 0 can only match at index 0, so this is true exactly when s
// begins with the prefix. An empty prefix always matches.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// With no session, both the builder and the command fail. The command's error comes back as a JSON
// string, hence the escaped quotes, and nothing reaches the platform.
TEST_F(DashboardBuilder, WithoutSessionFailsAndSendsNothing) {
  auto state = std::make_shared<session::SessionState>();
  auto built = run(dashboard::build_dashboard(*state));
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind(), AppError::Kind::NotAuthenticated);
  auto reply = call(commands::get_dashboard, "get_dashboard", state);
  EXPECT_EQ(reply, std::unexpected(std::string("\"Aucune session active\"")));
  EXPECT_TRUE(platform().all_requests().empty());
}

// The expected order is timetable, homework, timeline and chat rooms. That order is fixed because
// the checks below index the log as 0 to 3.
TEST_F(DashboardBuilder, FourRequestsInOrderWithTheirBodiesAndQuery) {
  platform().control("POST", "/demo-data");
  auto state = signed_in();
  auto built = run(dashboard::build_dashboard(*state));
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_TRUE(built->failed == dashboard::Sections{});
  const dashboard::Dashboard& dashboard = *built;

  json requests = platform().all_requests();
  ASSERT_EQ(requests.size(), 4u) << requests.dump();
  auto profile = state->current()->user;
  // Dereferenced without a check, because the demo data gives the profile a structure and a group.
  std::string structure = *profile.structure_id();

  const json& courses = requests[0];
  EXPECT_EQ(courses["method"], "POST");
  EXPECT_TRUE(starts_with(courses["path"], "/edt/structures/" + structure + "/common/courses/")) << courses["path"];
  EXPECT_EQ(courses["headers"]["content-type"], "application/json");
  // Compact, keys in byte order, the window's two ends in the path and the body alike.
  const json& filter = courses["json"];
  // A json object keeps its keys sorted, and dump() without an indent is compact. Building the
  // expected text this way therefore gives keys in byte order. Both ends of the window are copied
  // from the logged body, because the builder derives them from the current time.
  std::string expected_body = json::object({{"crossDateFilter", false},
                                            {"endTime", filter["endTime"]},
                                            {"groupExternalIds", json::array()},
                                            {"groupIds", json::array({*profile.group_id()})},
                                            {"groupNames", json::array()},
                                            {"startTime", filter["startTime"]},
                                            {"teacherIds", json::array()},
                                            {"union", false}})
                                  .dump();
  EXPECT_EQ(courses["body"], expected_body);
  // The same two ends must also appear, in the same order, as the last two path segments.
  EXPECT_EQ(courses["path"], "/edt/structures/" + structure + "/common/courses/" +
                                 filter["startTime"].get<std::string>() + "/" + filter["endTime"].get<std::string>());

  EXPECT_EQ(requests[1]["method"], "GET");
  EXPECT_TRUE(starts_with(requests[1]["path"], "/diary/homeworks/own/")) << requests[1]["path"];
  EXPECT_TRUE(requests[1]["path"].get<std::string>().ends_with("/" + structure));
  EXPECT_EQ(requests[2]["path"], "/timeline/lastNotifications");
  EXPECT_EQ(requests[2]["query"], "page=0");
  EXPECT_EQ(requests[3]["path"], "/chat/rooms");
  // The user agent is checked on all four requests, not only the first.
  for (const auto& r : requests) EXPECT_EQ(r["headers"]["user-agent"], "korvane-desktop");

  // The demo data fills every section; homework comes sorted by due date.
  EXPECT_TRUE(dashboard.next_course.has_value());
  EXPECT_FALSE(dashboard.homework.empty());
  // is_sorted fails at the first pair whose later due date compares less than the earlier one.
  // Equal dates are allowed.
  EXPECT_TRUE(std::is_sorted(dashboard.homework.begin(), dashboard.homework.end(),
                             [](const auto& a, const auto& b) { return a.due_date < b.due_date; }));
  EXPECT_FALSE(dashboard.notifications.empty());
  EXPECT_FALSE(dashboard.chat_rooms.empty());

  auto reply = call(commands::get_dashboard, "get_dashboard", state);
  ASSERT_TRUE(reply.has_value());
  // The serialized reply must start with next_course and end with a failed object in which all
  // four flags are false.
  EXPECT_TRUE(starts_with(*reply, "{\"next_course\":{")) << *reply;
  EXPECT_TRUE(reply->ends_with(
      R"(,"failed":{"next_course":false,"homework":false,"notifications":false,"chat_rooms":false}})"))
      << *reply;
}

// One route at a time is made to fail. Each case then checks that only that section is empty or
// marked failed, while the other three are still filled.
TEST_F(DashboardBuilder, EachSectionDegradesOnItsOwn) {
  struct Case {
    const char* what;
    const char* prefix;
    json answer;
    // Whether each section ends up non-empty after the build.
    bool course, homework, notifications, rooms;  // filled afterwards?
    // Failed: the client answered an error, or an empty section for an answer that was not the section's data;
    // an empty list that the platform sent has not failed.
    dashboard::Sections failed;
    // Four requests besides the profile. The dropped timetable case expects 5, because that
    // request is sent a second time.
    std::size_t requests = 4;
  };
  using dashboard::Sections;
  const Case cases[] = {
      {"timetable 401", "/edt/", {{"status", 401}, {"body", {{"error", "unauthorized"}}}}, false, true, true, true,
       Sections{.next_course = true}},
      {"timetable empty body", "/edt/", {{"status", 200}, {"body", ""}}, false, true, true, true,
       Sections{.next_course = true}},
      {"timetable object", "/edt/", {{"status", 200}, {"body", json::object()}}, false, true, true, true,
       Sections{.next_course = true}},
      {"timetable empty list", "/edt/", {{"status", 200}, {"body", json::array()}}, false, true, true, true, Sections{}},
      // Dropped over the kept-alive connection, then again over the new one it is sent on once more.
      {"timetable dropped", "/edt/", {{"drop", true}}, false, true, true, true, Sections{.next_course = true}, 5},
      {"homework 500", "/diary/", {{"status", 500}, {"body", "panne"}}, true, false, true, true,
       Sections{.homework = true}},
      {"homework bad item", "/diary/", {{"status", 200}, {"body", json::array({{{"id", 1.5}}})}}, true, false, true, true,
       Sections{.homework = true}},
      {"homework cut short", "/diary/", {{"drop", "after-headers"}, {"body", json::array()}}, true, false, true, true,
       Sections{.homework = true}},
      {"homework empty list", "/diary/", {{"status", 200}, {"body", json::array()}}, true, false, true, true,
       Sections{}},
      {"timeline 302", "/timeline/", {{"status", 302}, {"body", ""}}, true, true, false, true,
       Sections{.notifications = true}},
      {"timeline unreadable", "/timeline/", {{"status", 200}, {"body", "<html>"}}, true, true, false, true,
       Sections{.notifications = true}},
      {"rooms 500", "/chat/rooms", {{"status", 500}, {"body", "panne"}}, true, true, true, false,
       Sections{.chat_rooms = true}},
      {"rooms unreadable", "/chat/rooms", {{"status", 200}, {"body", "<html>"}}, true, true, true, false,
       Sections{.chat_rooms = true}},
      {"rooms empty list", "/chat/rooms", {{"status", 200}, {"body", json::array()}}, true, true, true, false,
       Sections{}},
      {"rooms 401", "/chat/rooms", {{"status", 401}, {"body", ""}}, true, true, true, false,
       Sections{.chat_rooms = true}},
  };
  // Each case starts from a reset platform with demo data and a fresh sign-in. This means
  // overrides and logged requests from earlier cases do not carry over.
  for (const auto& c : cases) {
    platform().reset();
    platform().control("POST", "/demo-data");
    auto state = signed_in();
    override_answer(c.prefix, c.answer);
    auto built = run(dashboard::build_dashboard(*state));
    ASSERT_TRUE(built.has_value()) << c.what;
    const dashboard::Dashboard& dashboard = *built;
    EXPECT_EQ(dashboard.next_course.has_value(), c.course) << c.what;
    EXPECT_EQ(!dashboard.homework.empty(), c.homework) << c.what;
    EXPECT_EQ(!dashboard.notifications.empty(), c.notifications) << c.what;
    EXPECT_EQ(!dashboard.chat_rooms.empty(), c.rooms) << c.what;
    EXPECT_TRUE(built->failed == c.failed) << c.what;
    std::vector<std::string> sections = request_paths();
    // Profile requests are removed before counting, because a 401 makes the program ask for the
    // profile and that request is not a section.
    std::erase(sections, "/auth/oauth2/userinfo");
    EXPECT_EQ(sections.size(), c.requests) << c.what << ": the following sections are still requested";
    // A 401 makes the program ask for the profile; the platform answers it, and the session stays.
    if (c.answer["status"] == 401) {
      // Polls up to 500 times, 10 ms apart, so it waits at most about 5 s for the profile answer.
      for (int i = 0; i < 500 && !profile_answered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(profile_answered()) << c.what << ": the profile is asked";
    }
    // Checked for every case, including the 401 cases, where the profile is requested but the
    // session must survive.
    EXPECT_TRUE(state->current().has_value()) << c.what << ": a 401 of one section leaves the session alone";
  }
}

// A platform's bad minute at a user's first poll: a section answered with a status or a body that is not its data
// (a 503 or a refusal on the room list, a maintenance page served as 200, a body cut short), which the page is shown
// empty and marked failed. The section primes nothing then: when it comes back with what it held before, nothing old is told as new,
// and one item that comes after is told, once.
TEST_F(DashboardBuilder, AFirstAnswerThatIsNotTheSectionsDataPrimesNothing) {
  // An HTML page, sent together with the html headers below, stands for a body that is not the
  // section's JSON.
  const std::string maintenance =
      "<!DOCTYPE html><html><head><title>Maintenance</title></head><body><h1>ENT en maintenance</h1></body></html>";
  const json html = {{"content-type", "text/html; charset=utf-8"}};
  // The id is appended to the due date and the description. Ids 1 to 4 therefore give distinct
  // items whose dates rise with the id.
  auto homework = [](int id) {
    return json{{"id", id}, {"subject_id", "MATHS"}, {"due_date", "2025-03-1" + std::to_string(id)},
                {"description", "<p>Exercice&nbsp;" + std::to_string(id) + "</p>"}, {"is_published", true}};
  };
  const json old_homework = json::array({homework(1), homework(2), homework(3)});
  // Only the unread count changes between calls. Going from 3 to 4 is what the poller later
  // reports as a new message.
  auto room = [](int unread) { return json{{"_id", "salon"}, {"type", "group"}, {"title", "Salon"}, {"unread", unread}}; };
  struct Case {
    const char* what;
    const char* prefix;
    json answer;
    bool rooms;  // the section that fails first: the room list, else the homework
  };
  const Case cases[] = {
      {"rooms 503", "/chat/rooms", {{"status", 503}, {"body", maintenance}, {"headers", html}}, true},
      {"rooms 403", "/chat/rooms", {{"status", 403}, {"body", {{"error", "forbidden"}}}}, true},
      {"rooms maintenance page", "/chat/rooms", {{"status", 200}, {"body", maintenance}, {"headers", html}}, true},
      {"rooms cut short", "/chat/rooms", {{"drop", "after-headers"}, {"body", json::array({room(3)})}}, true},
      {"homework maintenance page", "/diary/", {{"status", 200}, {"body", maintenance}, {"headers", html}}, false},
      {"homework cut short", "/diary/", {{"drop", "after-headers"}, {"body", old_homework}}, false},
  };
  // Before sign-in, the platform holds three homework items and one room with 3 unread. The
  // override set below spoils only the first answer of the chosen route.
  for (const Case& c : cases) {
    platform().reset();
    platform().control("PUT", "/data/homework", old_homework);
    platform().control("PUT", "/data/rooms", json::array({room(3)}));
    auto state = signed_in();
    PollerAtWork poller(state);
    SessionPollerHost& host = poller.host();
    json answer = c.answer;
    // With times set to 1, only the first poll gets the bad answer. Every later poll gets the
    // platform's real data.
    answer["times"] = 1;
    override_answer(c.prefix, answer);

    // First cycle: the failing section is shown empty and flagged, while the other section is full
    // (3 homework items, or 1 room).
    poller.cycle();
    ASSERT_TRUE(poller.builds_done(1)) << c.what;
    ASSERT_EQ(host.events().size(), 1u) << c.what;
    const json first = host.events()[0].second;
    const char* failing = c.rooms ? "chat_rooms" : "homework";
    EXPECT_EQ(first[failing], json::array()) << c.what << ": the page is shown it empty";
    EXPECT_EQ(first["failed"], (json{{"next_course", false}, {"homework", !c.rooms}, {"notifications", false},
                                     {"chat_rooms", c.rooms}}))
        << c.what << ": and told that it failed";
    EXPECT_EQ(first[c.rooms ? "homework" : "chat_rooms"].size(), c.rooms ? 3u : 1u) << c.what;

    // Second cycle: the section returns with exactly the data it held from the start. Since the
    // failed poll stored nothing, no item is reported as new.
    poller.cycle();
    ASSERT_TRUE(poller.builds_done(2)) << c.what;
    EXPECT_EQ(host.events().back().second[failing].size(), c.rooms ? 1u : 3u) << c.what;
    EXPECT_EQ(host.events().back().second["failed"][failing], false) << c.what;
    EXPECT_EQ(host.shown(), std::vector<std::string>{}) << c.what << ": nothing old told when the section comes back";

    // One change after the section has recovered: the room's unread count goes from 3 to 4, or a
    // homework item with id 4 is added.
    if (c.rooms)
      platform().control("PUT", "/data/rooms", json::array({room(4)}));
    else
      platform().control("POST", "/data/homework", homework(4));
    // Two more cycles, numbers 3 and 4. The second one checks that the new item is reported only
    // once.
    for (int n = 3; n <= 4; ++n) {
      poller.cycle();
      ASSERT_TRUE(poller.builds_done(n)) << c.what;
    }
    const std::string told = c.rooms ? "💬 Salon | Nouveau message" : "📚 Nouveau devoir | MATHS — Exercice\u00A04";
    EXPECT_EQ(host.shown(), std::vector<std::string>{told}) << c.what << ": the new item, told once";
  }
}

// The page's `get_dashboard` while its session ends or is replaced: the request out ends, nothing
// more is sent, and no dashboard of the old session (not even the part already in) is answered.
TEST_F(DashboardBuilder, ASessionEndedDuringTheBuildAnswersNothingOfIt) {
  // Run twice: first with a sign-out, then with a new sign-in replacing the session while the
  // build is in progress.
  for (const bool another : {false, true}) {
    platform().reset();
    platform().control("POST", "/demo-data");
    auto state = signed_in();
    // The first timetable request is delayed by 1500 ms, so the build is still waiting on its
    // first request when the session changes.
    override_answer("/edt/", {{"delayMs", 1500}, {"times", 1}});
    // The command runs on its own thread, so this thread can change the session while the command
    // waits.
    auto answer = std::async(std::launch::async, [&] { return call(commands::get_dashboard, "get_dashboard", state); });
    // Waits up to about 5 s until the delayed timetable request shows up in the log.
    for (int i = 0; i < 500 && request_paths().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(request_paths().size(), 1u) << another;
    if (another) {
      auto next = run(sign_in(platform().http_url()));
      ASSERT_TRUE(next.has_value());
      state->replace(std::move(*next));
    } else {
      state->replace(std::nullopt);
    }
    // In both runs the reply is the no-session error, not a partial dashboard.
    EXPECT_EQ(answer.get(), std::unexpected(std::string("\"Aucune session active\""))) << another;
    // No request for the later sections may follow the first one.
    for (const auto& path : request_paths())
      EXPECT_FALSE(starts_with(path, "/diary/") || starts_with(path, "/timeline/") || starts_with(path, "/chat/"))
          << another << ": " << path;
  }
}

TEST_F(DashboardBuilder, ProfileWithoutStructureOrGroupSkipsTheirRequests) {
  platform().control("POST", "/demo-data");
  // The profile is saved here so it can be put back after both cases.
  json profile = platform().control("GET", "/data/profile");
  struct Case {
    const char* what;
    std::vector<const char*> drop;
    std::vector<std::string> expected;
  };
  // Without a structure, neither the timetable nor the homework is requested. Without a group,
  // homework is still requested; its empty expected entry matches any homework path, whose last
  // segment depends on the profile.
  const Case cases[] = {
      {"no structure", {"structures", "structureIds"}, {"/timeline/lastNotifications", "/chat/rooms"}},
      {"no group", {"classId", "groupsIds", "groupIds"}, {"", "/timeline/lastNotifications", "/chat/rooms"}},
  };
  for (const auto& c : cases) {
    json changed = profile;
    for (const char* key : c.drop) changed.erase(key);
    platform().control("PUT", "/data/profile", changed);
    auto state = signed_in();
    auto built = run(dashboard::build_dashboard(*state));
    ASSERT_TRUE(built.has_value()) << c.what;
    EXPECT_FALSE(built->next_course.has_value()) << c.what;
    // A section that was never requested is not marked failed.
    EXPECT_TRUE(built->failed == dashboard::Sections{}) << c.what << ": a section not asked for has not failed";
    auto paths = request_paths();
    ASSERT_EQ(paths.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (c.expected[i].empty())
        EXPECT_TRUE(starts_with(paths[i], "/diary/homeworks/own/")) << c.what << " " << paths[i];
      else
        EXPECT_EQ(paths[i], c.expected[i]) << c.what;
    }
  }
  // Puts back the profile that was read before the cases removed keys from it.
  platform().control("PUT", "/data/profile", profile);
}

}  // namespace
}  // namespace korvane::testing
