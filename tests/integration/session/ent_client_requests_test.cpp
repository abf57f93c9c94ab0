// The sign-in road's three requests against the local platform, over HTTP and HTTPS.
#include "ent_client/client.hpp"
#include "fixture.hpp"

namespace korvane::testing {
namespace {

using ent_client::EntClient;
using ent_client::RequestFailure;
using ent_client::UserInfo;
using json = nlohmann::json;

// Creates a client for the address and only signs in; a client that cannot be created returns its
// creation error as the sign-in's own, so a test reads one Result<void> for both.
framework::Task<Result<void>> sign_in(std::string server, std::string email, std::string password) {
  auto client = EntClient::create(server);
  if (!client) co_return std::unexpected(client.error());
  co_return co_await client->login(std::move(email), std::move(password));
}

// Signs in, then asks for the profile on the same client.
framework::Task<std::expected<UserInfo, RequestFailure>> profile_after_sign_in(std::string server, bool sign_in_first) {
  auto client = EntClient::create(server);
  // A client that could not be created never reached the platform, so its failure carries status
  // 0, the same "no status line" value the transport-failure cases expect.
  if (!client) co_return std::unexpected(RequestFailure{client.error(), 0});
  if (sign_in_first) {
    // A failed sign-in keeps the status the platform answered, taken from the error, and the
    // profile request is then never sent.
    if (auto ok = co_await client->login(kDemoLogin, kDemoPassword); !ok)
      co_return std::unexpected(RequestFailure{ok.error(), ok.error().status()});
  }
  // Unlike userinfo, userinfo_or_failure hands back the answered status beside the error, which
  // ProfileAnswers and the transport cases compare.
  co_return co_await client->userinfo_or_failure();
}

// The road from a sign-in to the dashboard: sign-in, profile, then the dashboard's four requests.
framework::Task<bool> sign_in_road(std::string server) {
  auto client = EntClient::create(server);
  // Any failure along the road ends it with false; the test checks only the road as a whole, then
  // counts the logged requests.
  if (!client || !co_await client->login(kDemoLogin, kDemoPassword)) co_return false;
  auto user = co_await client->userinfo();
  if (!user) co_return false;
  // The ids fall back to "s" and "g" when the profile lacks them, so the timetable and homework
  // requests are still sent and the count of six holds.
  const std::string structure = user->structure_id().value_or("s"), group = user->group_id().value_or("g");
  // Each request is awaited before the next is made, so at most one is in flight at a time on the
  // client.
  auto course = client->fetch_next_course(structure, group);
  if (!co_await std::move(course)) co_return false;
  auto homework = client->fetch_upcoming_homework(structure);
  if (!co_await std::move(homework)) co_return false;
  // Only whether the notifications request succeeded matters here; its empty argument is not
  // checked further.
  if (!(co_await client->recent_notifications({})).has_value()) co_return false;
  co_return (co_await client->fetch_chat_rooms()).has_value();
}

using ClientRequests = PlatformTest;

TEST_F(ClientRequests, TheSignInRoadKeepsToOneConnection) {
  // Each answer, the body-less redirect of the sign-in included, is over before the next request
  // goes out, so the next one finds the connection free instead of opening another; the
  // timetable's POST, a read, takes it too.
  for (const std::string& server : {platform().http_url(), platform().https_url()}) {
    // Clearing the log first makes the six cover only this server's road (sign-in, profile,
    // timetable, homework, notifications, chat rooms), not the previous pass over HTTP.
    platform().control("DELETE", "/requests");
    ASSERT_TRUE(run(sign_in_road(server))) << server;
    const json all = platform().all_requests();
    ASSERT_EQ(all.size(), 6u) << all.dump();
    // Each request is compared with the first one's connection, so one new connection anywhere on
    // the road fails and names its path.
    for (const json& request : all) EXPECT_EQ(request["connection"], all[0]["connection"]) << request["path"];
  }
}

TEST_F(ClientRequests, SignInPostsTheFormAndSucceedsOnARedirectCarryingTheSessionCookie) {
  auto ok = run(sign_in(platform().http_url(), kDemoLogin, kDemoPassword));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();

  json logins = platform().requests("/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  const json& login = logins[0];
  EXPECT_EQ(login["method"], "POST");
  EXPECT_EQ(login["status"], 302);
  EXPECT_EQ(login["headers"]["user-agent"], "korvane-desktop");
  EXPECT_EQ(login["headers"]["content-type"], "application/x-www-form-urlencoded");
  // The form is logged as ordered name/value pairs, so the order email then password is checked
  // along with the values.
  EXPECT_EQ(login["form"], json::parse(R"([["email","demo.eleve"],["password","demo"]])"));
  // The redirect to "/" is handed back, never followed.
  EXPECT_TRUE(platform().requests("/").empty());
}

TEST_F(ClientRequests, FormFieldsAreEncodedByTheFormRules) {
  (void)run(sign_in(platform().http_url(), "élève+1@exemple.fr", "p&ss w=rd/é"));
  json logins = platform().requests("/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  // Worked: "é" is UTF-8 C3 A9, giving %C3%A9; "+" and "@" become %2B and %40; the password's
  // space becomes "+", and "&", "=", "/" become %26, %3D and %2F, so none is read as a separator.
  EXPECT_EQ(logins[0]["body"], "email=%C3%A9l%C3%A8ve%2B1%40exemple.fr&password=p%26ss+w%3Drd%2F%C3%A9");
}

TEST_F(ClientRequests, AServerAddressWithPathAndQuerySignsInAtTheRootOfTheSameOrigin) {
  // The path, query and fragment of the given address are dropped: the login goes to /auth/login
  // at the root.
  auto ok = run(sign_in(platform().http_url() + "/portail/accueil.html?lang=fr#haut", kDemoLogin, kDemoPassword));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  json logins = platform().requests("/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0]["url"], "/auth/login");
  EXPECT_EQ(logins[0]["headers"]["host"], platform().http_url().substr(std::string("http://").size()));
}

TEST_F(ClientRequests, SignInVerdicts) {
  struct Case {
    const char* name;
    json settings;       // PATCH /settings
    json override_spec;  // POST /overrides, when not null
    const char* password;
    std::optional<AppError> expected;
  };
  const Case cases[] = {
      {"302 with the cookie", json::object(), nullptr, kDemoPassword, std::nullopt},
      {"200 with the cookie", {{"login", {{"status", 200}}}}, nullptr, kDemoPassword, std::nullopt},
      {"200 without any cookie",
       {{"login", {{"status", 200}, {"setCookie", false}}}},
       nullptr,
       kDemoPassword,
       AppError::invalid_credentials()},
      {"wrong password: 200 page, no cookie", json::object(), nullptr, "mauvais", AppError::invalid_credentials()},
      {"cookie path that misses the server address",
       {{"login", {{"cookiePath", "/auth"}}}},
       nullptr,
       kDemoPassword,
       AppError::invalid_credentials()},
      {"session cookie holding a byte above 0x7E",
       json::object(),
       {{"path", "/auth/login"}, {"status", 302}, {"headers", {{"set-cookie", "oneSessionId=abc\u00e9; Path=/"}}}},
       kDemoPassword,
       AppError::invalid_credentials()},
      {"401",
       json::object(),
       {{"path", "/auth/login"}, {"status", 401}},
       kDemoPassword,
       AppError::server(401, "Échec de connexion")},
      {"500",
       json::object(),
       {{"path", "/auth/login"}, {"status", 500}, {"body", "boom"}},
       kDemoPassword,
       AppError::server(500, "Échec de connexion")},
  };
  for (const auto& c : cases) {
    platform().reset();
    // Reset runs before each case so no earlier case's settings or overrides reach it; an empty
    // settings object or a null override means none is sent.
    if (!c.settings.empty()) platform().control("PATCH", "/settings", c.settings);
    if (!c.override_spec.is_null()) platform().control("POST", "/overrides", c.override_spec);
    auto verdict = run(sign_in(platform().http_url(), kDemoLogin, c.password));
    // No expected error means the sign-in must succeed; otherwise the failure is compared with the
    // expected AppError through its equality.
    if (!c.expected) {
      EXPECT_TRUE(verdict.has_value()) << c.name << ": " << verdict.error().message();
    } else {
      ASSERT_FALSE(verdict.has_value()) << c.name;
      EXPECT_EQ(verdict.error(), *c.expected) << c.name << ": " << verdict.error().message();
    }
  }
  // The French text behind invalid_credentials is pinned here, since the cases above compare
  // AppError values only.
  EXPECT_EQ(AppError::invalid_credentials().message(), "Identifiants invalides");
}

TEST_F(ClientRequests, ProfileAnswers) {
  struct Case {
    const char* name;
    json override_spec;
    bool sign_in_first;
    std::optional<AppError::Kind> kind;
    std::optional<AppError> exact;
  };
  const char* profile_failed = "Impossible de récupérer le profil utilisateur";
  // Cases differ in signing in first and in what overrides the profile answer; the kind is checked
  // on every failure, the exact error only where one is given.
  const Case cases[] = {
      {"signed in", nullptr, true, std::nullopt, std::nullopt},
      {"no session", nullptr, false, AppError::Kind::NotAuthenticated, AppError::not_authenticated()},
      {"204 empty", {{"status", 204}}, true, AppError::Kind::Network, std::nullopt},
      {"200 list", {{"status", 200}, {"body", json::array({1, 2})}}, true, AppError::Kind::Network, std::nullopt},
      {"200 without userId",
       {{"status", 200}, {"body", {{"username", "x"}}}},
       true,
       AppError::Kind::Network,
       std::nullopt},
      {"302",
       {{"status", 302}, {"headers", {{"location", "/auth/login"}}}},
       true,
       AppError::Kind::Server,
       AppError::server(302, profile_failed)},
      {"500",
       {{"status", 500}, {"body", "erreur"}},
       true,
       AppError::Kind::Server,
       AppError::server(500, profile_failed)},
  };
  for (const auto& c : cases) {
    platform().reset();
    if (!c.override_spec.is_null()) {
      json spec = c.override_spec;
      // The override is aimed at the profile path alone, so the sign-in in the same case answers
      // as usual.
      spec["path"] = "/auth/oauth2/userinfo";
      platform().control("POST", "/overrides", spec);
    }
    auto user = run(profile_after_sign_in(platform().http_url(), c.sign_in_first));
    if (!c.kind) {
      ASSERT_TRUE(user.has_value()) << c.name << ": " << user.error().error.message();
      // The userId is read from the platform's own data rather than written out, so the check
      // follows whatever profile it holds.
      EXPECT_EQ(user->userId, platform().control("GET", "/data/profile")["userId"]) << c.name;
      EXPECT_EQ(user->firstName, "Léa") << c.name;
      continue;
    }
    ASSERT_FALSE(user.has_value()) << c.name;
    EXPECT_EQ(user.error().error.kind(), *c.kind) << c.name << ": " << user.error().error.message();
    if (c.exact) {
      EXPECT_EQ(user.error().error, *c.exact) << c.name;
    }
    // The only failing case without an override is "no session", which the platform answers with
    // 401; otherwise the override's status is expected, so "204 empty" expects 204 though its kind
    // is Network.
    const unsigned answered = c.override_spec.is_null() ? 401 : c.override_spec["status"].get<unsigned>();
    EXPECT_EQ(user.error().status, answered) << c.name << ": the platform did answer";
  }
}

TEST_F(ClientRequests, ProfileFailuresWithoutAnyAnswerAreTransportFailures) {
  struct Case {
    const char* name;
    std::string server;
    json override_spec;
    unsigned status;  // 0: no status line
  };
  const Case cases[] = {
      {"nothing listens", FakePlatform::unreachable_url(), nullptr, 0},
      {"name does not resolve", "http://korvane-absent.invalid", nullptr, 0},
      {"TLS spoken to a plain HTTP port", "https://" + platform().http_url().substr(7), nullptr, 0},
      {"dropped before the status line", platform().http_url(), {{"drop", "before-status"}}, 0},
      {"dropped inside the body",
       platform().http_url(),
       {{"status", 200}, {"body", {{"userId", "u1"}, {"pad", std::string(400, 'x')}}}, {"drop", "after-headers"}},
       200},
  };
  for (const auto& c : cases) {
    platform().reset();
    if (!c.override_spec.is_null()) {
      json spec = c.override_spec;
      spec["path"] = "/auth/oauth2/userinfo";
      platform().control("POST", "/overrides", spec);
    }
    // No sign-in first, so the profile request is the only one made.
    auto user = run(profile_after_sign_in(c.server, false));
    ASSERT_FALSE(user.has_value()) << c.name;
    EXPECT_EQ(user.error().error.kind(), AppError::Kind::Network) << c.name << ": " << user.error().error.message();
    // Status stays 0 where no status line arrived, but the body cut short keeps the 200 already
    // read from its head while its kind is still Network.
    EXPECT_EQ(user.error().status, c.status) << c.name << ": " << user.error().error.message();
  }
}

TEST_F(ClientRequests, HttpsAgainstTheTestAuthority) {
  // The platform's certificate comes from the test authority and is accepted here, whereas the
  // next test's, from another authority, is refused.
  auto user = run(profile_after_sign_in(platform().https_url(), true));
  ASSERT_TRUE(user.has_value()) << user.error().error.message();
  json logins = platform().requests("/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0]["scheme"], "https");
  // The session cookie is Secure there and still reaches the profile request.
  json profiles = platform().requests("/auth/oauth2/userinfo");
  ASSERT_EQ(profiles.size(), 1u);
  // The Secure session cookie set over HTTPS is still sent back on the profile request.
  EXPECT_TRUE(profiles[0]["cookies"].contains("oneSessionId"));
}

TEST_F(ClientRequests, HttpsFailsForACertificateOfAnAuthorityOutsideTheStore) {
  // A second platform, certified by a throw-away authority of its own that nobody trusts.
  std::string why;
  // When the second platform cannot start, `why` says why and the test is skipped rather than
  // failed.
  auto other = FakePlatform::start(&why);
  if (!other) GTEST_SKIP() << why;
  auto verdict = run(sign_in(other->https_url(), kDemoLogin, kDemoPassword));
  ASSERT_FALSE(verdict.has_value());
  EXPECT_EQ(verdict.error().kind(), AppError::Kind::Network) << verdict.error().message();
  // An empty login log on the second platform shows the failure came before any request was
  // handled.
  EXPECT_TRUE(other->requests("/auth/login").empty());
}

TEST_F(ClientRequests, SignOutSendsTheSessionCookieAndIgnoresEveryOutcome) {
  // The address is a coroutine parameter, not a capture, since a coroutine's frame keeps its
  // parameters but not the lambda object holding captures.
  auto sent = run([](std::string server) -> framework::Task<std::optional<std::string>> {
    auto client = EntClient::create(server);
    (void)co_await client->login(kDemoLogin, kDemoPassword);
    co_await client->logout();
    // The answer's Set-Cookie (Max-Age=0) emptied the jar.
    co_return client->cookie_header();
  }(platform().http_url()));
  EXPECT_EQ(sent, std::nullopt);
  json logouts = platform().requests("/auth/logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0]["method"], "GET");
  // The logout still carried the session cookie, so the jar emptied only on its answer.
  EXPECT_TRUE(logouts[0]["cookies"].contains("oneSessionId"));

  // Unreachable, refused or hanging after its head: the sign-out still finishes.
  run([](std::string server) -> framework::Task<void> {
    auto client = EntClient::create(server);
    co_await client->logout();
  }(FakePlatform::unreachable_url()));
  // This case answers a 500 head and then drops the connection inside the body.
  platform().control("POST", "/overrides",
                     {{"path", "/auth/logout"}, {"status", 500}, {"body", "x"}, {"drop", "after-headers"}});
  run([](std::string server) -> framework::Task<void> {
    auto client = EntClient::create(server);
    co_await client->logout();
  }(platform().http_url()));
  // Two logouts reached this platform, the first one and the dropped one; the unreachable address
  // never did.
  EXPECT_EQ(platform().requests("/auth/logout").size(), 2u);
}

}  // namespace
}  // namespace korvane::testing
