// Which address "Ouvrir Korvane" and `korvane_in_browser` open: the session's, else the
// configured one, else nothing.
#include "commands/browser.hpp"

#include <gtest/gtest.h>

#include "../config/test_support.hpp"
#include "framework/runtime.hpp"

namespace korvane::commands {
namespace {

using config::testing::SettingsHome;
using config::testing::write_file;

// Runs korvane_in_browser to completion on the runtime and collects, in order, every address it
// hands to the opener; an empty vector means nothing was opened.
std::vector<std::string> opened_by(const session::SessionState& state) {
  std::vector<std::string> opened;
  OpenAddress open = [&opened](const std::string& address) { opened.push_back(address); };
  framework::Runtime::get().block_on(korvane_in_browser(state, std::move(open)));
  return opened;
}

TEST(KorvaneInBrowser, WithoutASessionOpensTheConfiguredAddressIfAny) {
  const struct {
    const char* name;
    std::optional<std::string> file;
    std::vector<std::string> opened;
  } cases[] = {
      {"no file", std::nullopt, {}},
      {"no address", "server:\n  url: null\n", {}},
      {"empty address", "server:\n  url: ''\n", {}},
      {"unreadable file", "server: [\n", {}},
      {"configured", "server:\n  url: https://ent.example.org/\n", {"https://ent.example.org/"}},
  };
  // A fresh settings home per case keeps a file written for one case from being seen by the next.
  for (const auto& c : cases) {
    SettingsHome home;
    if (c.file) write_file(home.folder() / "korvane-desktop.yaml", *c.file);
    session::SessionState nobody;
    EXPECT_EQ(opened_by(nobody), c.opened) << c.name;
  }
}

TEST(KorvaneInBrowser, WithASessionOpensItsAddressAsTypedWhateverTheConfiguration) {
  SettingsHome home;
  // The configured address differs from every typed one, so if the configuration were used it
  // would show up as a mismatch.
  write_file(home.folder() / "korvane-desktop.yaml", "server:\n  url: https://autre.example.org\n");
  for (std::string typed : {"Ent.Example.org/portail", ""}) {
    session::SessionState state;
    // The session is replaced inside a runtime task. The client is created for a third address, so
    // the test shows that the address as typed, case and path unchanged, is what gets opened.
    framework::Runtime::get().block_on([](session::SessionState& s, std::string typed) -> framework::Task<void> {
      auto client = ent_client::EntClient::create("https://ent.example.org");
      s.replace(session::Session{std::move(*client), {}, typed});
      co_return;
    }(state, typed));
    // An empty address as typed is still the session's: nothing is opened.
    std::vector<std::string> expected;
    if (!typed.empty()) expected.push_back(typed);
    EXPECT_EQ(opened_by(state), expected) << typed;
  }
}

}  // namespace
}  // namespace korvane::commands
