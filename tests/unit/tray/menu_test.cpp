/*
 * Checks the tray menu built from the establishment configuration: chat_switch reduces a loaded
 * configuration, or a failed load, to one flag, and menu turns that flag into the ordered item
 * list. Items are flattened by texts into "id=text" strings, with each separator as "---", so a
 * whole layout compares as one vector and a wrong order or a missing separator shows in the
 * failure.
 */
#include <gtest/gtest.h>

#include "tray/tray.hpp"

namespace korvane::tray {
namespace {

std::vector<std::string> texts(const std::vector<framework::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.separator ? "---" : item.id + "=" + item.text);
  return out;
}

config::EstablishmentConfig with_chat(bool chat) {
  config::EstablishmentConfig c;
  c.features.chat = chat;
  return c;
}

TEST(TrayMenu, LayoutFollowsTheChatSwitchReadOnce) {
  const std::vector<std::string> with_chat_item = {
      "korvane=Ouvrir Korvane", "dashboard=Tableau de bord", "chat=Messagerie", "---", "settings=Paramètres", "---",
      "quit=Quitter"};
  const std::vector<std::string> without_chat_item = {
      "korvane=Ouvrir Korvane", "dashboard=Tableau de bord", "---", "settings=Paramètres", "---", "quit=Quitter"};
  const struct {
    const char* name;
    Result<config::EstablishmentConfig> loaded;
    std::vector<std::string> expected;
  } cases[] = {
      {"chat on", with_chat(true), with_chat_item},
      {"chat off", with_chat(false), without_chat_item},
      {"no file (defaults)", config::EstablishmentConfig{}, with_chat_item},
      {"unreadable", std::unexpected(AppError::config("ligne 1")), with_chat_item},
  };
  // A load error ("unreadable") gives the same layout as a missing file or chat on, so the chat
  // item is dropped only when the configuration explicitly turns chat off.
  for (const auto& c : cases) EXPECT_EQ(texts(menu(chat_switch(c.loaded))), c.expected) << c.name;
}

TEST(TrayMenu, EveryItemIsEnabled) {
  for (const auto& item : menu(true)) EXPECT_TRUE(item.enabled) << item.id;
}

}  // namespace
}  // namespace korvane::tray
