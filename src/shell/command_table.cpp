/*
 * Fills the framework's registry with the program's command names, each bound to its body; the
 * registry decides from each body's signature how it is called. Most bodies are registered as they
 * are. The two save commands go through lambdas that take the argument record and pass on its one
 * field.
 */
#include "shell/command_table.hpp"

#include "chat_ws/send.hpp"
#include "commands/chat.hpp"
#include "commands/dashboard.hpp"
#include "commands/session.hpp"
#include "commands/settings.hpp"
#include "commands/theme.hpp"
#include "call/commands.hpp"
#include "tray/tray.hpp"

namespace korvane::shell {

// In the order of the command surface.
void register_commands(framework::Registry& r) {
  using namespace commands;
  r.add("get_establishment_config", get_establishment_config);
  r.add("save_establishment_config", [](const ConfigArg& a) { return save_establishment_config(a.config); });
  r.add("get_preferences", get_preferences);
  r.add("save_preferences", [](const PreferencesArg& a) { return save_preferences(a.preferences); });
  r.add("restore_session", restore_session);
  r.add("current_session", current_session);
  r.add("login", login);
  r.add("logout", logout);
  r.add("get_dashboard", get_dashboard);
  r.add("korvane_in_browser", tray::korvane_in_browser);
  r.add("get_ent_theme", get_ent_theme);
  r.add("chat_rooms", chat_rooms);
  r.add("chat_messages", chat_messages);
  // chat_send and the call commands live in chat_ws and call rather than in commands, so they are
  // named with their namespaces.
  r.add("chat_send", chat_ws::chat_send);
  r.add("chat_mark_read", chat_mark_read);
  r.add("start_call", call::start_call);
  r.add("close_call", call::close_call);
  r.add("open_call_in_browser", call::open_call_in_browser);
  r.add("dismiss_incoming_call", call::dismiss_incoming_call);
}

}  // namespace korvane::shell
