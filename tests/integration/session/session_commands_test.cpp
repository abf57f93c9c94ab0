// `login`, `restore_session`, `current_session` and `logout` against the local platform and
// the private keyring: what each answers, what it sends, and what stays in memory and in the
// keyring afterwards.
#include <libsecret/secret.h>

#include <chrono>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "chat_ws/gateway.hpp"
#include "chat_ws/loop.hpp"
#include "chat_ws/session_host.hpp"
#include "commands/session.hpp"
#include "session/keyring_lane.hpp"
#include "support/poller_at_work.hpp"
#include "fixture.hpp"

namespace korvane::testing {
namespace {

using json = nlohmann::json;
using session::PersistedSession;
using session::SessionState;

json login_args(const std::string& server, const char* password = kDemoPassword) {
  return {{"serverUrl", server}, {"email", kDemoLogin}, {"password", password}};
}

// Writes the entry's secret as it is, as another program (or an older version) might have.
void store_raw(const char* secret) {
  ASSERT_TRUE(secret_password_store_sync(session::keyring_schema(), SECRET_COLLECTION_DEFAULT, "test", secret, nullptr,
                                         nullptr, "service", session::kKeyringService, "username",
                                         session::kKeyringUser, nullptr));
}

std::string raw_secret() {
  gchar* secret = secret_password_lookup_sync(session::keyring_schema(), nullptr, nullptr, "service",
                                              session::kKeyringService, "username", session::kKeyringUser, nullptr);
  std::string text = secret ? secret : "<none>";
  secret_password_free(secret);
  return text;
}

class SessionCommands : public KeyringTest {
 protected:
  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();

  Reply login(const std::shared_ptr<SessionState>& s, const json& args) {
    return call(commands::login, "login", s, args);
  }
  Reply restore(const std::shared_ptr<SessionState>& s) {
    return call(commands::restore_session, "restore_session", s);
  }
  Reply current(const std::shared_ptr<SessionState>& s) {
    return call(commands::current_session, "current_session", s);
  }
  Reply logout(const std::shared_ptr<SessionState>& s) { return call(commands::logout, "logout", s); }

  // Signs `state` in and answers the SessionInfo text.
  std::string signed_in(const std::string& server) {
    auto reply = login(state, login_args(server));
    EXPECT_TRUE(reply.has_value()) << reply.error();
    return reply.value_or("");
  }
  std::string user_id() { return platform().control("GET", "/data/profile")["userId"]; }
};

TEST_F(SessionCommands, SignInAnswersTheAddressAsTypedAndStoresTheEntry) {
  EXPECT_EQ(current(state), "null");
  // Typed with an upper-case scheme and no trailing "/": kept exactly so.
  const std::string typed = "HTTP://" + platform().http_url().substr(7);
  const std::string answer = signed_in(typed);

  EXPECT_TRUE(answer.starts_with(R"({"server_url":")" + typed + R"(","user":{"userId":")" + user_id() + "\""))
      << answer;
  const json info = json::parse(answer);
  EXPECT_EQ(info["user"]["firstName"], "Léa");
  EXPECT_EQ(current(state), answer);

  auto entry = stored();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->server_url, typed);
  EXPECT_NE(entry->cookie.find("oneSessionId="), std::string::npos) << entry->cookie;
  EXPECT_NE(entry->cookie.find("XSRF-TOKEN="), std::string::npos) << entry->cookie;
}

TEST_F(SessionCommands, RestoreSendsBackEveryStoredCookiePairAndNeverRewritesTheEntry) {
  const std::string answer = signed_in(platform().http_url());
  auto entry = stored();
  ASSERT_TRUE(entry.has_value());
  // Two pairs more around the platform's own: all of them go back with the profile request.
  const PersistedSession widened{entry->server_url, "theme=sombre; " + entry->cookie + "; lang=fr"};
  ASSERT_TRUE(session::persist(widened).has_value());

  auto restarted = std::make_shared<SessionState>();  // a new start of the program
  EXPECT_EQ(current(restarted), "null");
  EXPECT_EQ(restore(restarted), answer);
  EXPECT_EQ(current(restarted), answer);

  json profiles = platform().requests("/auth/oauth2/userinfo");
  ASSERT_FALSE(profiles.empty());
  const json& cookies = profiles.back()["cookies"];
  EXPECT_EQ(cookies["theme"], "sombre");
  EXPECT_EQ(cookies["lang"], "fr");
  EXPECT_TRUE(cookies.contains("oneSessionId"));
  EXPECT_TRUE(cookies.contains("XSRF-TOKEN"));
  EXPECT_EQ(stored(), widened);
}

TEST_F(SessionCommands, AnExpiredSessionAnswersNullAndDeletesTheEntry) {
  signed_in(platform().http_url());
  platform().control("POST", "/sessions/expire");

  auto restarted = std::make_shared<SessionState>();
  EXPECT_EQ(restore(restarted), "null");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(current(restarted), "null");

  platform().control("DELETE", "/requests");
  EXPECT_EQ(restore(restarted), "null");
  EXPECT_TRUE(platform().all_requests().empty()) << "no entry: no request";
}

// A restore's reads begun at launch, before the page asks for the restore.
std::shared_ptr<SessionState> launched_with_restore_ahead() {
  auto state = std::make_shared<SessionState>();
  state->restore_ahead();
  return state;
}

bool until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(SessionCommands, RestoreDeletesTheEntryOnlyWhenThePlatformRefusesTheSession) {
  // A platform's bad day (a proxy's 5xx, a maintenance page, a body cut short, no network) is no
  // proof that the session is dead: the entry stays, and once the platform is well again the
  // next start comes back signed in. Only a 401 or a 403 deletes it.
  struct Case {
    const char* name;
    json override_spec;  // on the profile request; null: the entry names a platform that cannot be reached
    std::string server;
    bool kept;
  };
  const std::string maintenance =
      "<!DOCTYPE html><html><head><title>Maintenance</title></head>"
      "<body><h1>Maintenance en cours</h1><p>Le service revient bientôt.</p></body></html>";
  const std::string plain_port_over_tls = "https://" + platform().http_url().substr(7);
  const Case cases[] = {
      {"401", {{"status", 401}}, "", false},
      {"403", {{"status", 403}, {"body", {{"error", "forbidden"}}}}, "", false},
      {"502 from a proxy", {{"status", 502}, {"body", "Bad Gateway"}}, "", true},
      {"503 maintenance", {{"status", 503}, {"headers", {{"retry-after", "600"}}}, {"body", maintenance}}, "", true},
      {"200 with a maintenance page",
       {{"status", 200}, {"headers", {{"content-type", "text/html; charset=utf-8"}}}, {"body", maintenance}},
       "",
       true},
      {"200 with a body cut short", {{"status", 200}, {"body", R"({"userId":"u1","username":"lea.m)"}}, "", true},
      {"200, connection dropped inside the body",
       {{"status", 200}, {"body", {{"userId", "u"}, {"pad", std::string(300, 'x')}}}, {"drop", "after-headers"}},
       "",
       true},
      {"connection dropped before the status line", {{"drop", "before-status"}}, "", true},
      {"nothing listens", nullptr, FakePlatform::unreachable_url(), true},
      {"name does not resolve", nullptr, "http://korvane-absent.invalid", true},
      {"TLS fails", nullptr, plain_port_over_tls, true},
  };
  for (const bool at_launch : {false, true})
    for (const auto& c : cases) {
      platform().reset();
      const std::string answer = signed_in(platform().http_url());
      PersistedSession entry = *stored();
      if (!c.server.empty()) {
        entry.server_url = c.server;
        ASSERT_TRUE(session::persist(entry).has_value()) << c.name;
      }
      if (!c.override_spec.is_null()) {
        json spec = c.override_spec;
        spec["path"] = "/auth/oauth2/userinfo";
        platform().control("POST", "/overrides", spec);
      }
      // The restore as the page asks for it, or taking the reads begun at launch.
      const std::string name = std::string(c.name) + (at_launch ? ", read at launch" : "");
      auto restarted = at_launch ? launched_with_restore_ahead() : std::make_shared<SessionState>();
      EXPECT_EQ(restore(restarted), "null") << name;
      EXPECT_EQ(current(restarted), "null") << name;
      if (!c.kept) {
        EXPECT_EQ(stored(), std::nullopt) << name << ": the platform refused the session";
        continue;
      }
      EXPECT_EQ(stored(), entry) << name << ": no proof that the session is dead, the entry stays";
      if (!c.server.empty()) continue;
      platform().control("DELETE", "/overrides");
      EXPECT_EQ(restore(std::make_shared<SessionState>()), answer) << name << ": the platform is well again";
    }
}

TEST_F(SessionCommands, RestoreLeavesEntriesItCannotUseAndSendsNothing) {
  // Not JSON, a JSON record lacking "cookie", and an address that does not parse.
  for (const char* secret : {"pas du JSON", R"({"server_url":"http://127.0.0.1:1"})",
                             R"({"server_url":"ent.example.org","cookie":"oneSessionId=x"})"}) {
    store_raw(secret);
    EXPECT_EQ(restore(state), "null") << secret;
    EXPECT_EQ(raw_secret(), secret);
  }
  EXPECT_TRUE(platform().all_requests().empty());
}

TEST_F(SessionCommands, TheEntryReadsWhateverItsKeyOrderOrFormAndKeepsItsTextsExactly) {
  signed_in(platform().http_url());
  const PersistedSession entry = *stored();
  const std::string reordered = json({{"cookie", entry.cookie}, {"note", 1}, {"server_url", entry.server_url}}).dump();
  const std::string as_list = json::array({entry.server_url, entry.cookie}).dump();
  for (const std::string& secret : {reordered, as_list}) {
    store_raw(secret.c_str());
    auto restarted = std::make_shared<SessionState>();
    EXPECT_NE(restore(restarted), "null") << secret;
  }

  const PersistedSession awkward{"http://hé/\"q\"\n", "a=\"1\"; b=\\; c=é\t"};
  ASSERT_TRUE(session::persist(awkward).has_value());
  EXPECT_EQ(stored(), awkward);
  EXPECT_EQ(raw_secret(), R"({"server_url":"http://hé/\"q\"\n","cookie":"a=\"1\"; b=\\; c=é\t"})");
}

TEST_F(SessionCommands, RestoreWhileSignedInReplacesOnlyWithAValidSession) {
  const std::string first = signed_in(platform().http_url());
  // Another valid session in the keyring (the HTTPS listener of the same platform).
  auto other = std::make_shared<SessionState>();
  const std::string second = login(other, login_args(platform().https_url())).value_or("");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(restore(state), second);
  EXPECT_EQ(current(state), second);

  // A failure that is no refusal leaves the session in memory.
  platform().control("POST", "/overrides", {{"path", "/auth/oauth2/userinfo"}, {"status", 503}, {"times", 1}});
  EXPECT_EQ(restore(state), second);
  EXPECT_EQ(current(state), second);
  // A refusal of the copy that the session in memory was restored from ends that session too.
  platform().control("POST", "/sessions/expire");
  EXPECT_EQ(restore(state), "null");
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);
  (void)first;
}

TEST_F(SessionCommands, RestoreWhileSignedInAnswersTheSessionInMemoryWhenNoCopyCanReplaceIt) {
  // The page restores at each load, also when it is loaded again while the user is signed in.
  const std::string answer = signed_in(platform().http_url());
  session::wait_for_keyring();  // the sign-in's own write lands before each case, not in it
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no entry (the sign-in's keyring write failed)", [] { ASSERT_TRUE(session::clear_persisted().has_value()); }},
      {"an unreadable entry", [] { store_raw("pas du JSON"); }},
      {"an entry whose platform does not answer",
       [] { ASSERT_TRUE(session::persist({FakePlatform::unreachable_url(), "oneSessionId=abc"}).has_value()); }},
  };
  for (const auto& c : cases) {
    c.arrange();
    EXPECT_EQ(restore(state), answer) << c.name;
    EXPECT_EQ(current(state), answer) << c.name;
  }
  EXPECT_EQ(platform().requests("/auth/oauth2/userinfo").size(), 1u) << "the sign-in's own only";
}

TEST_F(SessionCommands, AFailedSignInChangesNothing) {
  const std::string answer = signed_in(platform().http_url());
  const auto entry = stored();

  EXPECT_EQ(login(state, login_args(platform().http_url(), "mauvais")), std::unexpected(R"("Identifiants invalides")"));
  platform().control("POST", "/overrides", {{"path", "/auth/login"}, {"status", 401}});
  EXPECT_EQ(login(state, login_args(platform().http_url())),
            std::unexpected(R"("Erreur du serveur Korvane (401): Échec de connexion")"));
  EXPECT_EQ(
      login(state, login_args("ent.example.org")).error().find(R"("Configuration invalide: URL du serveur invalide: )"),
      0u);
  EXPECT_EQ(login(state, login_args(FakePlatform::unreachable_url())).error().find(R"("Erreur réseau: )"), 0u);

  EXPECT_EQ(current(state), answer);
  EXPECT_EQ(stored(), entry);
}

TEST_F(SessionCommands, SignInElsewhereReplacesSessionAndEntryWithoutSigningOut) {
  signed_in(platform().http_url());
  const std::string second = signed_in(platform().https_url());
  EXPECT_EQ(current(state), second);
  EXPECT_EQ(stored()->server_url, platform().https_url());
  EXPECT_TRUE(platform().requests("/auth/logout").empty());
}

TEST_F(SessionCommands, SignOutSendsTheRequestAndClearsMemoryAndKeyring) {
  signed_in(platform().http_url());
  EXPECT_EQ(logout(state), "null");
  // Sent once the session has ended here.
  ASSERT_TRUE(state->wait_for_platform_sign_outs(std::chrono::seconds(10)));
  json logouts = platform().requests("/auth/logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_TRUE(logouts[0]["cookies"].contains("oneSessionId"));
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);

  EXPECT_EQ(logout(state), std::unexpected(R"("Aucune session active")"));
  EXPECT_EQ(platform().requests("/auth/logout").size(), 1u) << "nobody signed in: nothing is sent";
}

TEST_F(SessionCommands, SignOutFinishesWhenThePlatformCannotBeReached) {
  signed_in(platform().http_url());
  platform().control("POST", "/overrides", {{"path", "/auth/logout"}, {"drop", "before-status"}});
  EXPECT_EQ(logout(state), "null");
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SessionCommands, KeyringOperationsEndInTheOrderTheyWereAskedFor) {
  // The sign-in answers before its entry is written; a sign-out right after still finds it to
  // delete, and a restore right after a sign-in finds that sign-in's entry.
  signed_in(platform().http_url());
  EXPECT_EQ(logout(state), "null");
  EXPECT_EQ(stored(), std::nullopt);
  const std::string answer = signed_in(platform().http_url());
  EXPECT_EQ(restore(std::make_shared<SessionState>()), answer);
}

TEST_F(SessionCommands, TheRestoreBegunAtLaunchAnswersTheFirstRestoreOnce) {
  auto nothing_saved = launched_with_restore_ahead();
  EXPECT_EQ(restore(nothing_saved), "null");
  EXPECT_TRUE(platform().all_requests().empty()) << "no saved session: nothing reaches the platform";

  const std::string answer = signed_in(platform().http_url());
  platform().control("DELETE", "/requests");
  auto launched = launched_with_restore_ahead();
  ASSERT_TRUE(until([&] { return platform().requests("/auth/oauth2/userinfo").size() == 1; }));
  EXPECT_EQ(current(launched), "null") << "nothing is kept before the page asks";
  // Changed behind the program's back: only a read made now would see it.
  store_raw("pas du JSON");
  EXPECT_EQ(restore(launched), answer);
  EXPECT_EQ(current(launched), answer);
  EXPECT_EQ(platform().requests("/auth/oauth2/userinfo").size(), 1u);
  // Taken once, then read anew: a copy that the platform refuses is deleted, and the session in
  // memory, which another copy stands for, stays the answer.
  ASSERT_TRUE(session::persist({platform().http_url(), "oneSessionId=perime"}).has_value());
  EXPECT_EQ(restore(launched), answer) << "taken once, then read anew";
  EXPECT_EQ(platform().requests("/auth/oauth2/userinfo").size(), 2u);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SessionCommands, ARefusalFoundAtLaunchDeletesTheEntryOnlyWhenThePageRestores) {
  signed_in(platform().http_url());
  platform().control("POST", "/sessions/expire", json::object());
  platform().control("DELETE", "/requests");
  auto launched = launched_with_restore_ahead();
  ASSERT_TRUE(until([&] { return platform().requests("/auth/oauth2/userinfo").size() == 1; }));
  EXPECT_TRUE(stored().has_value()) << "kept until the page asks";
  EXPECT_EQ(restore(launched), "null");
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SessionCommands, TheRestoreBegunAtLaunchIsReadAnewAfterASignIn) {
  signed_in(platform().http_url());
  auto launched = launched_with_restore_ahead();
  auto second = login(launched, login_args(platform().https_url()));
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(restore(launched), *second) << "the sign-in's entry, not the one read at launch";
}

// Runs a command on a thread of its own, as the page's calls overlap.
std::future<Reply> in_background(std::function<Reply()> command) { return std::async(std::launch::async, command); }

TEST_F(SessionCommands, ARestoreAroundASignOutPutsNothingBack) {
  // The page loaded again as the user signs out, while the platform holds its sign-out: whichever of the two the
  // program takes first, once the sign-out has answered nobody is signed in and no copy is left, a restore finds
  // nothing to put back, and the platform's late answer changes none of it.
  signed_in(platform().http_url());
  platform().control("POST", "/overrides", {{"path", "/auth/logout"}, {"delayMs", 1500}});
  auto around = in_background([&] { return restore(state); });
  auto signing_out = in_background([&] { return logout(state); });
  (void)around.get();  // the session, or nothing: it may have come before the sign-out
  EXPECT_EQ(signing_out.get(), "null");
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(restore(state), "null") << "while the platform still holds the sign-out";
  ASSERT_TRUE(state->wait_for_platform_sign_outs(std::chrono::seconds(10)));
  EXPECT_EQ(restore(state), "null") << "after the platform's answer";
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);

  // Reads begun before the sign-out did are as stale once it has begun.
  signed_in(platform().http_url());
  platform().control("POST", "/overrides", {{"path", "/auth/oauth2/userinfo"}, {"delayMs", 1500}, {"times", 1}});
  const auto profiles = platform().requests("/auth/oauth2/userinfo").size();
  auto restoring = in_background([&] { return restore(state); });
  ASSERT_TRUE(until([&] { return platform().requests("/auth/oauth2/userinfo").size() == profiles + 1; }));
  EXPECT_EQ(logout(state), "null");
  EXPECT_EQ(restoring.get(), "null");
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SessionCommands, ASignInDuringARestoresReadsIsItsAnswer) {
  // The copy read is accepted, or refused: either way the sign-in made meanwhile stands, and so does
  // the copy it wrote.
  for (const json& profile : {json{{"delayMs", 1500}}, json{{"delayMs", 1500}, {"status", 403}}}) {
    signed_in(platform().http_url());
    const auto first_copy = stored();
    json spec = profile;
    spec.update({{"path", "/auth/oauth2/userinfo"}, {"times", 1}});
    platform().control("POST", "/overrides", spec);
    const auto profiles = platform().requests("/auth/oauth2/userinfo").size();
    auto restoring = in_background([&] { return restore(state); });
    ASSERT_TRUE(until([&] { return platform().requests("/auth/oauth2/userinfo").size() == profiles + 1; }));
    const std::string second = signed_in(platform().https_url());
    EXPECT_EQ(restoring.get(), second) << profile << ": the session that the sign-in put in place";
    EXPECT_EQ(current(state), second) << profile;
    ASSERT_TRUE(stored().has_value()) << profile;
    EXPECT_EQ(stored()->server_url, platform().https_url()) << profile << ": the sign-in's copy stands";
    EXPECT_NE(stored(), first_copy) << profile;
  }
}

// The program's background work bound to `state`, as at start-up: the chat connection and the
// poller. The chat's loop lives on after the test, like the application's, without a session to
// connect once the test has signed out.
class SessionAtWork : public SessionCommands {
 protected:
  void SetUp() override {
    SessionCommands::SetUp();
    if (IsSkipped()) return;
    auto* chat = new chat_ws::SessionHost(
        state, std::make_shared<chat_ws::ChatGateway>(), [](std::string_view, std::string) {},
        [](json, const chat_ws::ReadLoopState&, session::Account) -> framework::Task<void> { co_return; });
    framework::spawn(chat_ws::run_gateway(*chat));
  }

  int open_chats() { return platform().control("GET", "/ws/connections")["open"].get<int>(); }
  // The requests of the dashboard that the platform has seen.
  std::size_t dashboard_requests() {
    std::size_t n = 0;
    for (const char* path : {"/edt/", "/diary/homeworks/", "/timeline/", "/chat/rooms"}) {
      for (const auto& r : platform().all_requests())
        if (r["path"].get<std::string>().starts_with(path)) ++n;
    }
    return n;
  }
  // One cycle of the poller: with somebody signed in, it asks for the dashboard.
  void poll() { poller_.cycle(); }
  // Signs in, then waits for the chat connection and for a cycle of the poller to ask.
  std::string signed_in_at_work(const std::string& server) {
    const std::string info = signed_in(server);
    EXPECT_TRUE(until([&] { return open_chats() == 1; })) << "the chat connects";
    poll();
    EXPECT_TRUE(until([&] { return dashboard_requests() >= 4; })) << "the poller asks while signed in";
    return info;
  }
  // Nothing goes on for the session: no chat connection, and a cycle of the poller sends nothing.
  void expect_nothing_at_work() {
    EXPECT_TRUE(until([&] { return open_chats() == 0; })) << "the chat connection ends with the session";
    platform().control("DELETE", "/requests");
    poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(dashboard_requests(), 0u) << "the poller finds nobody signed in";
    EXPECT_EQ(open_chats(), 0) << "and the chat does not connect again";
  }

 private:
  PollerAtWork poller_{state};
};

TEST_F(SessionAtWork, ACopyThePlatformRefusesEndsTheSessionItStandsFor) {
  signed_in_at_work(platform().http_url());
  platform().control("POST", "/overrides", {{"path", "/auth/oauth2/userinfo"}, {"status", 403}});
  EXPECT_EQ(restore(state), "null");
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);
  expect_nothing_at_work();

  // A newer session in memory, which the refused copy does not stand for, stands and is the answer.
  // (Another state: the chat loop above, which lives on, stays without a session to connect.)
  platform().control("DELETE", "/overrides");
  auto other = std::make_shared<SessionState>();
  const std::string answer = login(other, login_args(platform().http_url())).value_or("");
  session::wait_for_keyring();
  ASSERT_TRUE(session::persist({platform().http_url(), "oneSessionId=perime"}).has_value());
  EXPECT_EQ(restore(other), answer);
  EXPECT_EQ(current(other), answer);
  EXPECT_EQ(stored(), std::nullopt) << "the refused copy goes";
}

TEST_F(SessionAtWork, ASignOutEndsTheSessionHereWhileThePlatformDoesNotAnswer) {
  signed_in_at_work(platform().http_url());
  platform().control("POST", "/overrides", {{"path", "/auth/logout"}, {"hang", true}});
  auto signing_out = in_background([&] { return logout(state); });
  // Answered while the platform still holds its sign-out, with everything of the session gone here.
  ASSERT_TRUE(until([&] { return signing_out.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
      << "the sign-out waits for the platform";
  EXPECT_EQ(signing_out.get(), "null");
  EXPECT_EQ(current(state), "null");
  EXPECT_EQ(stored(), std::nullopt);
  // The platform is still told, on the session's cookie; a quit waits for it a little only.
  ASSERT_TRUE(until([&] { return platform().requests("/auth/logout").size() == 1; }));
  EXPECT_TRUE(platform().requests("/auth/logout")[0]["cookies"].contains("oneSessionId"));
  EXPECT_FALSE(state->wait_for_platform_sign_outs(std::chrono::milliseconds(200)));
  expect_nothing_at_work();
}

TEST_F(SessionAtWork, ASignInWhileAnEarlierSignOutWaitsForThePlatformStands) {
  signed_in_at_work(platform().http_url());
  // The page that asked for the sign-out is gone (its web process ended); the page loaded again
  // signs another user in while the platform has not answered the sign-out yet.
  platform().control("POST", "/overrides", {{"path", "/auth/logout"}, {"delayMs", 3000}, {"times", 1}});
  auto signing_out = in_background([&] { return logout(state); });
  ASSERT_TRUE(until([&] { return platform().requests("/auth/logout").size() == 1; }));
  const std::string second = signed_in(platform().https_url());
  EXPECT_TRUE(until([&] { return open_chats() == 1; })) << "the new session's chat connects";

  EXPECT_EQ(signing_out.get(), "null");
  ASSERT_TRUE(state->wait_for_platform_sign_outs(std::chrono::seconds(10))) << "the platform answers the sign-out";
  EXPECT_FALSE(platform().requests("/auth/logout")[0]["status"].is_null());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(current(state), second) << "the answer of the first sign-out undoes nothing";
  ASSERT_TRUE(stored().has_value());
  EXPECT_EQ(stored()->server_url, platform().https_url());
  EXPECT_EQ(open_chats(), 1);
  EXPECT_EQ(logout(state), "null");  // the chat's loop, which lives on, then waits without a session
}

// The page moves on while the platform holds a sign-in or a restore's profile request: another user signs in (or
// tries to), or the user leaves. When the held answer comes, what the user did last stands, in memory, in the keyring
// and on the chat connection; the flow overtaken answers an error (a sign-in) or the session in memory (a restore). The
// page loaded again (its restore) overtakes a sign-in too: what it restores, or its sign-in form, stands.
TEST_F(SessionAtWork, ASignInOrARestoreThatTheUserMovedOnFromKeepsNothing) {
  enum class Held { SignIn, Restore };
  enum class Before { Nobody, SignedIn, CopyOnly };  // of demo.eleve: in `state`, or its copy saved by another start
  struct Case {
    const char* name;
    Before before;
    Held held;  // lucas.bernard's sign-in, or a restore of `state`
    std::function<Reply()> meanwhile;
    std::optional<Reply> meanwhile_answer;  // nothing: a session
    bool held_stands;                       // the held flow's answer is its session, else it is dropped
    const char* in_memory;   // the login of the session in memory afterwards, and of the chat connection; "" nobody
    const char* in_keyring;  // the login of the copy; "" none
  };
  const std::string nobody = R"("Aucune session active")";
  auto sign_in = [&](const char* login, const char* password) {
    return [this, login, password] {
      return this->login(state, {{"serverUrl", platform().http_url()}, {"email", login}, {"password", password}});
    };
  };
  const Case cases[] = {
      {"a sign-in overtaken by another user's", Before::Nobody, Held::SignIn, sign_in(kDemoLogin, kDemoPassword),
       std::nullopt, false, kDemoLogin, kDemoLogin},
      {"a sign-in overtaken by a sign-out", Before::SignedIn, Held::SignIn, [this] { return logout(state); }, "null",
       false, "", ""},
      {"a sign-in overtaken by a sign-out that finds nobody", Before::Nobody, Held::SignIn,
       [this] { return logout(state); }, std::unexpected(nobody), false, "", ""},
      {"a sign-in overtaken by a sign-in that fails", Before::Nobody, Held::SignIn, sign_in(kDemoLogin, "mauvais"),
       std::unexpected(R"("Identifiants invalides")"), false, "", ""},
      // The page restores at each load: a restore begun after the sign-in is its page loaded again.
      {"a sign-in whose page was loaded again", Before::Nobody, Held::SignIn, [this] { return restore(state); }, "null",
       false, "", ""},
      {"a sign-in whose page was loaded again, a user's copy saved", Before::CopyOnly, Held::SignIn,
       [this] { return restore(state); }, std::nullopt, false, kDemoLogin, kDemoLogin},
      {"a restore overtaken by a sign-in that fails", Before::CopyOnly, Held::Restore, sign_in(kDemoLogin, "mauvais"),
       std::unexpected(R"("Identifiants invalides")"), false, "", kDemoLogin},
  };
  auto id_of = [&](const std::string& login) -> std::string {
    if (login.empty()) return "";
    return platform().control("GET", "/data/profile?user=" + login)["userId"];
  };
  auto user_of = [](const Reply& info) -> std::string {
    if (!info || *info == "null") return "";
    return json::parse(*info)["user"]["userId"];
  };
  // A reply as a text that a failure shows.
  auto shown = [](const Reply& r) { return r ? *r : "rejected: " + r.error(); };
  auto chats = [&] {
    std::vector<std::string> logins;
    const json connections = platform().control("GET", "/ws/connections");
    for (const auto& c : connections["clients"]) logins.push_back(c["login"]);
    return logins;
  };
  for (const Case& c : cases) {
    if (current(state) != "null") {
      ASSERT_EQ(logout(state), "null") << c.name;
    }
    ASSERT_TRUE(until([&] { return open_chats() == 0; })) << c.name;
    platform().reset();
    session::wait_for_keyring();
    ASSERT_TRUE(session::clear_persisted().has_value());
    if (c.before == Before::SignedIn) signed_in(platform().http_url());
    if (c.before == Before::CopyOnly) {
      ASSERT_TRUE(login(std::make_shared<SessionState>(), login_args(platform().http_url())).has_value()) << c.name;
    }
    ASSERT_TRUE(until([&] { return open_chats() == (c.before == Before::SignedIn ? 1 : 0); })) << c.name;

    json hold = c.held == Held::SignIn ? json{{"path", "/auth/login"}, {"method", "POST"}}
                                       : json{{"path", "/auth/oauth2/userinfo"}};
    hold.update({{"hold", true}, {"times", 1}});
    const int id = platform().control("POST", "/overrides", hold)["id"];
    auto held =
        in_background([&] { return c.held == Held::SignIn ? sign_in("lucas.bernard", "demo")() : restore(state); });
    ASSERT_TRUE(until([&] { return platform().control("GET", "/overrides")[0]["held"] == 1; })) << c.name;
    const Reply meanwhile = c.meanwhile();
    if (c.meanwhile_answer)
      EXPECT_EQ(shown(meanwhile), shown(*c.meanwhile_answer)) << c.name;
    else
      EXPECT_TRUE(meanwhile.has_value()) << c.name << ": " << meanwhile.error();
    platform().control("POST", "/overrides/" + std::to_string(id) + "/release");

    const Reply answer = held.get();
    if (c.held == Held::Restore)
      EXPECT_EQ(user_of(answer), id_of(c.in_memory)) << c.name << ": the session in memory";
    else if (c.held_stands)
      EXPECT_EQ(user_of(answer), id_of("lucas.bernard")) << c.name;
    else
      EXPECT_EQ(shown(answer), shown(std::unexpected(nobody))) << c.name << ": no session came of it";
    EXPECT_EQ(user_of(current(state)), id_of(c.in_memory)) << c.name;
    EXPECT_EQ(user_of(stored() ? restore(std::make_shared<SessionState>()) : Reply("null")), id_of(c.in_keyring))
        << c.name << ": the keyring copy";
    const auto chat = *c.in_memory ? std::vector<std::string>{c.in_memory} : std::vector<std::string>{};
    EXPECT_TRUE(until([&] { return chats() == chat; })) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time for a connection that must not come
    EXPECT_EQ(chats(), chat) << c.name << ": the chat connection";
  }
  if (current(state) != "null") {
    EXPECT_EQ(logout(state), "null");  // the chat's loop then waits without a session
  }
}

// A poll under way on a slow platform when its user signs out and another signs in: the request
// out ends on the old session's client, nothing more is sent for it, and its dashboard reaches
// neither the page nor the desktop, whether the platform still accepts the ended session (its
// sign-out not answered yet) or already refuses it (401, which would have emptied every section).
// The next cycle is the new user's.
TEST_F(SessionAtWork, APollUnderWayAtASignOutBringsNothingIntoTheNextSession) {
  struct Case {
    const char* what;
    bool platform_still_accepts;
  };
  for (const Case& c : {Case{"ended session still accepted", true}, Case{"ended session refused", false}}) {
    platform().reset();
    const std::string first_id = user_id();
    const std::string second_id = platform().control("GET", "/data/profile?user=lucas.bernard")["userId"];
    auto rooms = [&](int unread_first) {
      platform().control("PUT", "/data/rooms",
                         json::array({{{"_id", "salon-lea"}, {"type", "dm"}, {"title", "Salon de Léa"},
                                       {"unread", unread_first}, {"members", {first_id}}},
                                      {{"_id", "salon-lucas"}, {"type", "dm"}, {"title", "Salon de Lucas"},
                                       {"unread", 2}, {"members", {second_id}}}}));
    };
    rooms(1);
    PollerAtWork poller(state);
    SessionPollerHost& host = poller.host();
    signed_in(platform().http_url());
    poller.cycle();
    ASSERT_TRUE(until([&] { return host.events().size() == 1; })) << c.what << ": the first dashboard";

    // The first user's next dashboard would bring two more messages; its timetable is slow to come (6 s: time
    // enough for a sign-out and a sign-in on a loaded machine).
    rooms(3);
    platform().control("POST", "/overrides", {{"pathPrefix", "/edt/"}, {"delayMs", 6000}, {"times", 1}});
    if (c.platform_still_accepts) platform().control("POST", "/overrides", {{"path", "/auth/logout"}, {"hang", true}});
    const int seq = platform().all_requests().back()["seq"];
    poller.cycle();
    auto held = [&] { return platform().control("GET", "/requests?pathPrefix=/edt/&since=" + std::to_string(seq)); };
    ASSERT_TRUE(until([&] { return held().size() == 1; })) << c.what;
    ASSERT_EQ(logout(state), "null") << c.what;
    ASSERT_TRUE(login(state, {{"serverUrl", platform().http_url()}, {"email", "lucas.bernard"}, {"password", "demo"}})
                    .has_value())
        << c.what;
    ASSERT_TRUE(held()[0]["status"].is_null()) << c.what << ": the request was still out at the sign-in";
    ASSERT_TRUE(until([&] { return host.builds_ended == 2; })) << c.what;

    // The request out ended on its old client; nothing more was asked with that session's cookie.
    const json out = held()[0];
    for (const auto& r : platform().all_requests()) {
      if (r["seq"] > out["seq"] && r["cookies"].value("oneSessionId", json()) == out["cookies"]["oneSessionId"]) {
        EXPECT_EQ(r["path"], "/auth/logout") << c.what << ": sent for the ended session";
      }
    }

    // The next cycle is the second user's, and it is the first thing the page and the desktop hear of:
    // the first dashboard of a user met for the first time, which tells the desktop nothing.
    poller.cycle();
    ASSERT_TRUE(until([&] { return host.events().size() >= 2; })) << c.what;
    const auto events = host.events();
    ASSERT_EQ(events.size(), 2u) << c.what;
    EXPECT_EQ(events[1].first, "dashboard-updated");
    ASSERT_EQ(events[1].second["chat_rooms"].size(), 1u) << c.what << ": " << events[1].second.dump();
    EXPECT_EQ(events[1].second["chat_rooms"][0]["_id"], "salon-lucas") << c.what;
    EXPECT_EQ(host.shown(), std::vector<std::string>{}) << c.what;
  }
  EXPECT_EQ(logout(state), "null");  // the chat's loop, which lives on, then waits without a session
}

TEST_F(SessionCommands, ArgumentsAreCheckedBeforeAnyRequest) {
  json no_password = login_args(platform().http_url());
  no_password.erase("password");
  EXPECT_EQ(
      login(state, no_password),
      std::unexpected(
          json("invalid args `password` for command `login`: command login missing required key password").dump()));
  json numeric = login_args(platform().http_url());
  numeric["serverUrl"] = 42;
  auto refused = login(state, numeric);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(
      json::parse(refused.error()).get<std::string>().starts_with("invalid args `serverUrl` for command `login`: "))
      << refused.error();
  EXPECT_TRUE(platform().all_requests().empty());
  EXPECT_EQ(current(state), "null");
}

}  // namespace
}  // namespace korvane::testing
