// The three flows that move SessionState between empty and signed in, with the keyring copy.
#include <utility>

#include "ent_client/cookie_text.hpp"
#include "framework/runtime.hpp"
#include "session/keyring_lane.hpp"
#include "session/state.hpp"

namespace korvane::session {

using ent_client::EntClient;

framework::Task<Result<SessionInfo>> SessionState::login(std::string server_url, std::string email,
                                                         std::string password) {
  auto client = EntClient::create(server_url);
  if (!client) co_return std::unexpected(client.error());
  if (auto signed_in = co_await client->login(std::move(email), std::move(password)); !signed_in)
    co_return std::unexpected(signed_in.error());
  auto user = co_await client->userinfo();
  if (!user) co_return std::unexpected(user.error());

  // A keyring that fails only costs the next start its restore; this sign-in stands, and its
  // answer does not wait for the write.
  if (auto cookie = client->cookie_header()) persist_in_turn(PersistedSession{server_url, std::move(*cookie)});

  SessionInfo info{server_url, user->clone()};
  replace(Session{std::move(*client), std::move(*user), std::move(server_url)});
  co_return info;
}

framework::Task<std::optional<SessionInfo>> SessionState::restore() {
  auto stored = co_await read_persisted_in_turn();
  if (!stored || !*stored) co_return std::nullopt;
  PersistedSession saved = std::move(**stored);

  auto client = EntClient::create(saved.server_url);
  if (!client) co_return std::nullopt;
  for (const auto& piece : ent_client::split_cookie_text(saved.cookie)) client->add_cookie(piece);

  auto user = co_await client->userinfo_or_failure();
  if (!user) {
    // Only an answer of the platform proves the saved session dead. Without one (offline,
    // name resolution, TLS, a connection cut before the status line) the copy is kept, so a
    // start without network access does not sign the user out for good.
    if (user.error().reached) (void)co_await clear_persisted_in_turn();
    co_return std::nullopt;
  }

  SessionInfo info{saved.server_url, user->clone()};
  replace(Session{std::move(*client), std::move(*user), std::move(saved.server_url)});
  co_return info;
}

framework::Task<Result<void>> SessionState::logout() {
  auto client = this->client();
  if (!client) co_return std::unexpected(client.error());
  co_await client->logout();
  replace(std::nullopt);
  (void)co_await clear_persisted_in_turn();
  co_return Result<void>{};
}

}  // namespace korvane::session
