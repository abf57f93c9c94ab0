// Which address of the platform's answer opens a call, and which pages of the call window
// may use the camera and the microphone.
#include <gtest/gtest.h>

#include "call/call.hpp"
#include "call/commands.hpp"

namespace korvane {
namespace {

TEST(CallAddress, FirstRuleThatApplies) {
  using ent_client::CallTargets;
  const struct {
    const char* name;
    CallTargets targets;
    std::optional<std::string> expected;
  } cases[] = {
      {"iframe with both", {"iframe", "/boot", "https://x/call"}, "/boot"},
      {"IFRAME is another mode", {"IFRAME", "/boot", "https://x/call"}, "https://x/call"},
      {"embed", {"embed", "/boot", "https://x/call"}, "https://x/call"},
      {"iframe, call address only", {"iframe", std::nullopt, "https://x/call"}, "https://x/call"},
      {"bootstrap only, any mode", {"", "/boot", std::nullopt}, "/boot"},
      {"an empty address is still one", {"", std::nullopt, ""}, ""},
      {"neither", {"iframe", std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto chosen = call::choose_call_address(c.targets);
    if (c.expected) {
      EXPECT_EQ(chosen, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(chosen.has_value()) << c.name;
      EXPECT_EQ(chosen.error().message(), "Erreur du serveur Korvane (200): L'ENT n'a pas indiqué où ouvrir l'appel.");
    }
  }
}

TEST(CallAddress, OnlyWebPagesOpen) {
  const std::string none = "Erreur du serveur Korvane (200): L'ENT n'a pas indiqué où ouvrir l'appel.";
  const struct {
    const char* resolved;
    const char* expected;  // the address opened, or the error's text
  } cases[] = {
      {"https://visio.ent.example.org/call/r1", "https://visio.ent.example.org/call/r1"},
      {"http://127.0.0.1:47801/chat/call/r1?voiceOnly=true", "http://127.0.0.1:47801/chat/call/r1?voiceOnly=true"},
      {"HTTPS://Visio.Example.ORG/a b", "https://visio.example.org/a%20b"},
      {"javascript:fetch('/auth/oauth2/userinfo')", none.c_str()},
      {"JavaScript:alert(1)", none.c_str()},
      {"data:text/html,<script>alert(1)</script>", none.c_str()},
      {"file:///etc/passwd", none.c_str()},
      {"blob:https://visio.ent.example.org/0b3c", none.c_str()},
      {"about:blank", none.c_str()},
      {"korvane://localhost/index.html", none.c_str()},
      {"ftp://ent.example.org/call", none.c_str()},
      {"wss://ent.example.org/chat/ws", none.c_str()},
      {"mailto:prof@ent.example.org", none.c_str()},
      {"https://", "Erreur interne: URL d'appel invalide: "},
  };
  for (const auto& c : cases) {
    auto address = call::call_page_address(c.resolved);
    std::string got = address ? *address : address.error().message();
    if (std::string_view(c.expected).ends_with(": "))
      EXPECT_TRUE(got.starts_with(c.expected)) << c.resolved << " gave " << got;
    else
      EXPECT_EQ(got, c.expected) << c.resolved;
  }
}

TEST(CallWindow, TitleKeepsAnEmptyLabel) {
  EXPECT_EQ(call::title_for("Classe"), "Appel — Classe");
  EXPECT_EQ(call::title_for(""), "Appel — ");
}

TEST(CallWindow, MediaOnlyForTheCallsOrigin) {
  const char* call = "https://visio.ent.example.org/chat/call/r1?voiceOnly=false";
  const struct {
    const char* page;
    const char* call;
    bool allowed;
  } cases[] = {
      {"https://visio.ent.example.org/room/next", call, true},
      {"https://visio.ent.example.org:443/x", call, true},
      {"http://visio.ent.example.org/room", call, false},
      {"https://visio.ent.example.org:8443/room", call, false},
      {"https://evil.example.net/visio.ent.example.org", call, false},
      {"https://ent.example.org/", call, false},
      {"about:blank", call, false},
      {"data:text/html,x", "data:text/html,x", false},
      {"not an address", call, false},
      {"http://127.0.0.1:47801/chat/call/r1", "http://127.0.0.1:47801/chat/call/r1?voiceOnly=true", true},
  };
  for (const auto& c : cases) EXPECT_EQ(call::media_allowed(c.page, c.call), c.allowed) << c.page << " / " << c.call;
}

}  // namespace
}  // namespace korvane
