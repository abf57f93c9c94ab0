#include "commands/theme.hpp"

#include "ent_client/client.hpp"

namespace korvane::commands {

framework::Task<ent_client::EntTheme> get_ent_theme(ThemeArgs args) {
  // A client of its own: its cookies live for this one call.
  auto client = ent_client::EntClient::create(args.server_url);
  if (!client) co_return ent_client::EntTheme{};
  auto request = client->theme();
  co_return co_await std::move(request);
}

}  // namespace korvane::commands
