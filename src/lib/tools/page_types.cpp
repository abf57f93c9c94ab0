// Build-time tool: writes the front end's types of the native records (frontend/src/native/types.ts) from
// their descriptions, so that the page's shapes follow every change of a record. The file and the stamp are
// rewritten only when the text changes, so that an unchanged record leaves the front end's build alone.
//
//   korvane-page-types <types.ts> <stamp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "call/commands.hpp"
#include "chat_ws/incoming_call.hpp"
#include "commands/chat.hpp"
#include "commands/session.hpp"
#include "commands/settings.hpp"
#include "commands/theme.hpp"
#include "config/establishment_config.hpp"
#include "config/preferences.hpp"
#include "dashboard/record.hpp"
#include "ent_client/records.hpp"
#include "framework/plugins/updater.hpp"
#include "json/typescript.hpp"
#include "session/records.hpp"

namespace {

constexpr const char* kHeader =
    "// The records that the native commands answer or take, and the payloads of its events, in their JSON form.\n"
    "// Written by the build from the native records' descriptions (src/lib/tools/page_types.cpp): change the\n"
    "// records, not this file.\n";

std::string page_types() {
  using namespace korvane;
  json::TypeScript ts;
  // What the commands answer, in the order of the command surface, then the events' payloads and the update
  // checker's handle.
  ts.add<config::EstablishmentConfig>();
  ts.add<config::UserPreferences>();
  ts.add<session::SessionInfo>();
  ts.add<ent_client::EntTheme>();
  ts.add<commands::Dashboard>();
  ts.add<ent_client::ChatRoom>();
  ts.add<ent_client::ChatMessage>();
  ts.add<chat_ws::IncomingCall>();
  ts.add<framework::plugins::UpdateHandle>();
  // What they take, in the same order.
  ts.add_arguments<commands::ConfigArg>();
  ts.add_arguments<commands::PreferencesArg>();
  ts.add_arguments<commands::LoginArgs>();
  ts.add_arguments<commands::ThemeArgs>();
  ts.add_arguments<commands::ChatMessagesArgs>();
  ts.add_arguments<commands::ChatSendArgs>();
  ts.add_arguments<commands::ChatMarkReadArgs>();
  ts.add_arguments<commands::StartCallArgs>();
  ts.add_arguments<commands::CallRoomArgs>();
  ts.add_arguments<framework::plugins::UpdateArgs>();
  return kHeader + ts.text();
}

bool write_file(const char* path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "korvane-page-types: cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvane-page-types <types.ts> <stamp>\n");
    return 2;
  }
  const std::string text = page_types();
  std::ifstream current(argv[1], std::ios::binary);
  const bool same = current && std::string(std::istreambuf_iterator<char>(current), {}) == text;
  if (!same && !write_file(argv[1], text)) return 1;
  if ((!same || !std::ifstream(argv[2])) && !write_file(argv[2], "")) return 1;
  return 0;
}
