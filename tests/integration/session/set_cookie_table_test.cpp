// Set-Cookie headers of a sign-in answer against the local platform: what the jar keeps (the
// Cookie header text), what the next request carries, and what reaches the keyring. Then the
// restore of a stored text holding pieces that are no cookie.
#include <regex>

#include "commands/session.hpp"
#include "ent_client/client.hpp"
#include "fixture.hpp"

namespace korvane::testing {
namespace {

using ent_client::EntClient;
using json = nlohmann::json;

// Node writes a header's characters below 256 as single bytes and reads bytes back the same
// way: a header of any bytes travels as the text of those code points.
std::string as_latin1(std::string_view bytes) {
  std::string text;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      text += ch;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}
std::string from_latin1(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80 || i + 1 == text.size()) {
      bytes += text[i];
    } else {
      bytes += static_cast<char>(((b & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    }
  }
  return bytes;
}

std::string with_session(std::string text, const std::string& sid) {
  return std::regex_replace(text, std::regex("\\{sid\\}"), sid);
}

struct Outcome {
  bool signed_in = false;
  std::optional<std::string> text;  // EntClient::cookie_header after the sign-in
};

// A sign-in on a client of its own, then a profile request on the same client.
framework::Task<Outcome> sign_in_then_profile(std::string server) {
  Outcome out;
  auto client = EntClient::create(server);
  if (!client) co_return out;
  out.signed_in = (co_await client->login(kDemoLogin, kDemoPassword)).has_value();
  out.text = client->cookie_header();
  (void)co_await client->userinfo_or_failure();
  co_return out;
}

class SetCookieTable : public KeyringTest {
 protected:
  // A session the platform knows, opened by an ordinary sign-in.
  std::string live_session_id() {
    EXPECT_TRUE(run(sign_in_then_profile(platform().http_url())).signed_in);
    const json sessions = platform().control("GET", "/sessions");
    EXPECT_EQ(sessions.size(), 1u);
    return sessions.empty() ? "" : sessions.back()["id"].get<std::string>();
  }
  // The Cookie header of the last profile request, as its bytes; nothing when it had none.
  std::optional<std::string> sent_to_profile() {
    const json profiles = platform().requests("/auth/oauth2/userinfo");
    if (profiles.empty() || !profiles.back()["headers"].contains("cookie")) return std::nullopt;
    return from_latin1(profiles.back()["headers"]["cookie"].get<std::string>());
  }
};

TEST_F(SetCookieTable, WhatIsStoredSentAndKeptInTheKeyring) {
  struct Case {
    const char* name;
    std::vector<std::string> set_cookie;  // "{sid}" stands for a live session id
    bool signs_in;
    std::optional<std::string> sent;  // the Cookie header of the next request
    std::optional<std::string> kept;  // the Cookie header text, in the keyring after a sign-in
    bool on_localhost = false;        // the server address names "localhost"
  };
  const std::string session = "oneSessionId={sid}";
  const Case cases[] = {
      {"the platform's own cookies",
       {"oneSessionId={sid}; Path=/; HttpOnly", "XSRF-TOKEN=t1; Path=/"},
       true,
       session + "; XSRF-TOKEN=t1",
       session + "; XSRF-TOKEN=t1"},
      {"Max-Age before an Expires in the past",
       {"oneSessionId={sid}; Path=/; Max-Age=100; Expires=Wed, 21 Oct 2015 07:28:00 GMT"},
       true,
       session,
       session},
      {"an Expires in the past before Max-Age",
       {"oneSessionId={sid}; Path=/; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=100"},
       true,
       session,
       session},
      {"Max-Age=0 before an Expires in 2099",
       {"oneSessionId={sid}; Path=/; Max-Age=0; Expires=Thu, 01 Jan 2099 00:00:00 GMT"},
       false,
       std::nullopt,
       std::nullopt},
      {"a companion cookie deleted by Max-Age=0",
       {"oneSessionId={sid}; Path=/", "z=1; Path=/; Max-Age=0; Expires=Thu, 01 Jan 2099 00:00:00 GMT"},
       true,
       session,
       session},
      {"a value holding a byte above 0x7E is sent whole but has no text",
       {"oneSessionId={sid}; Path=/", "z=caf\xc3\xa9; Path=/"},
       false,
       session + "; z=caf\xc3\xa9",
       std::nullopt},
      {"a value holding a tab",
       {"oneSessionId={sid}; Path=/", "z=a\tb; Path=/"},
       true,
       session + "; z=a\tb",
       session + "; z=a\tb"},
      {"Domain equal to the host", {"oneSessionId={sid}; Path=/; Domain=localhost"}, true, session, session, true},
      {"Domain with a leading dot", {"oneSessionId={sid}; Path=/; Domain=.LocalHost"}, true, session, session, true},
      {"a Domain cookie, then a host-only one of the same name and path: one cookie",
       {"oneSessionId=ancienne; Path=/; Domain=localhost", "oneSessionId={sid}; Path=/"},
       true,
       session,
       session,
       true},
      {"Domain of another site",
       {"oneSessionId={sid}; Path=/; Domain=example.org"},
       false,
       std::nullopt,
       std::nullopt,
       true},
      {"no \"=\": no cookie", {"oneSessionId; Path=/"}, false, std::nullopt, std::nullopt},
      {"an empty name beside the session", {"oneSessionId={sid}; Path=/", "=x; Path=/", " =y"}, true, session, session},
      {"a path that misses the server address", {"oneSessionId={sid}; Path=/chat"}, false, std::nullopt, std::nullopt},
      {"Secure over plain HTTP", {"oneSessionId={sid}; Path=/; Secure"}, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform().reset();
    (void)session::clear_persisted();
    const std::string sid = live_session_id();
    json headers = json::array();
    for (const auto& h : c.set_cookie) headers.push_back(as_latin1(with_session(h, sid)));
    platform().control(
        "POST", "/overrides",
        {{"path", "/auth/login"}, {"status", 302}, {"headers", {{"set-cookie", headers}}}, {"times", 2}});
    const std::string server =
        c.on_localhost ? "http://localhost:" + platform().http_url().substr(platform().http_url().rfind(':') + 1)
                       : platform().http_url();
    const auto expect = [&](const std::optional<std::string>& t) {
      return t ? std::optional(with_session(*t, sid)) : std::nullopt;
    };

    const Outcome client = run(sign_in_then_profile(server));
    EXPECT_EQ(client.signed_in, c.signs_in);
    EXPECT_EQ(client.text, expect(c.kept));
    EXPECT_EQ(sent_to_profile(), expect(c.sent));

    auto state = std::make_shared<session::SessionState>();
    const auto answer = call(commands::login, "login", state,
                             {{"serverUrl", server}, {"email", kDemoLogin}, {"password", kDemoPassword}});
    EXPECT_EQ(answer.has_value(), c.signs_in) << (answer ? *answer : answer.error());
    if (!answer) {
      EXPECT_EQ(answer.error(), R"("Identifiants invalides")");
    }
    const auto entry = stored();
    EXPECT_EQ(entry ? std::optional(entry->cookie) : std::nullopt, c.signs_in ? expect(c.kept) : std::nullopt);
  }
}

TEST_F(SetCookieTable, RestoreSkipsStoredPiecesThatAreNoCookie) {
  const std::string sid = live_session_id();
  ASSERT_TRUE(
      session::persist({platform().http_url(), "oneSessionId=" + sid + "; garbage; =x; XSRF-TOKEN=t1"}).has_value());
  auto state = std::make_shared<session::SessionState>();
  const auto answer = call(commands::restore_session, "restore_session", state);
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(*answer, "null");
  EXPECT_EQ(sent_to_profile(), "oneSessionId=" + sid + "; XSRF-TOKEN=t1");
}

}  // namespace
}  // namespace korvane::testing
