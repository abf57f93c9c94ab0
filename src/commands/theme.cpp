#include "commands/theme.hpp"

#include "ent_client/client.hpp"
#include "json/record.hpp"

namespace korvane::commands {

framework::Task<ent_client::EntTheme> ent_theme(std::string server_url) {
  // A client of its own: its cookies live for this one call.
  auto client = ent_client::EntClient::create(server_url);
  if (!client) co_return ent_client::EntTheme{};
  auto request = client->theme();
  co_return co_await std::move(request);
}

framework::Task<Reply> get_ent_theme(framework::AppHandle, Args args) {
  auto server_url = args.text("serverUrl");
  if (!server_url) co_return refuse(server_url.error());
  auto request = ent_theme(std::move(*server_url));
  co_return json::write(co_await std::move(request));
}

}  // namespace korvane::commands
