/*
 * Tests the rule that decides which link clicks are handed to the desktop instead of staying in
 * the WebView. It also tests the list of external opener commands tried for a URL.
 */
#include "framework/plugins/opener.hpp"

#include <gtest/gtest.h>

namespace korvane::framework::plugins {
namespace {

TEST(Opener, WhichLinkClicksLeaveTheWebView) {
  struct Case {
    const char* url;
    bool new_window;  // target "_blank"
    unsigned button;
    unsigned modifiers;
    bool leaves;
  };
  const Case cases[] = {
      {"https://ent.example.fr/", true, 1, 0, true},
      {"https://ent.example.fr/", false, 1, 0, false},
      {"https://ent.example.fr/", false, 1, GDK_CONTROL_MASK, true},
      {"http://ent.example.fr/", false, 1, GDK_SHIFT_MASK, true},
      {"mailto:vie.scolaire@lycee.fr", true, 1, 0, true},
      {"tel:+33100000000", true, 1, 0, true},
      // Meta or Alt keep the click in the view, as does any other button or scheme.
      {"https://ent.example.fr/", true, 1, GDK_MOD1_MASK, false},
      {"https://ent.example.fr/", true, 1, GDK_META_MASK, false},
      {"https://ent.example.fr/", true, 2, 0, false},
      {"file:///etc/passwd", true, 1, 0, false},
      {"korvane://localhost/index.html", true, 1, 0, false},
  };
  // Read across the table: a button-1 click on http, https, mailto or tel leaves when it targets a
  // new window or carries Control or Shift. The Alt and Meta rows, button 2, file and the korvane
  // scheme stay in the view.
  for (const auto& c : cases)
    EXPECT_EQ(link_leaves_webview(c.url, c.new_window, c.button, c.modifiers), c.leaves)
        << c.url << " new_window=" << c.new_window << " button=" << c.button << " mods=" << c.modifiers;
}

TEST(Opener, TriesTheDesktopOpenersInOrderWithoutAShell) {
  // The URL carries shell metacharacters and must come back as one unaltered argument, so each
  // command is an argument vector rather than a shell line.
  auto commands = opener_commands("https://ent.example.fr/?a=1&b=$(x)");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], (std::vector<std::string>{"xdg-open", "https://ent.example.fr/?a=1&b=$(x)"}));
  EXPECT_EQ(commands[1], (std::vector<std::string>{"gio", "open", "https://ent.example.fr/?a=1&b=$(x)"}));
  EXPECT_EQ(commands[2][0], "gnome-open");
  EXPECT_EQ(commands[3][0], "kde-open");
}

}  // namespace
}  // namespace korvane::framework::plugins
