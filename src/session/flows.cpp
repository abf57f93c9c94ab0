// The three flows that move SessionState between empty and signed in, with the keyring copy.
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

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

namespace {

bool refuses_session(unsigned status) { return status == 401 || status == 403; }

// The reads of a restore: the keyring copy, then the platform's profile with its cookies. They
// change nothing but the new client's jar, so they may run before anyone asks for the restore.
framework::Task<SavedSessionCheck> check_saved_session() {
  auto stored = co_await read_persisted_in_turn();
  if (!stored || !*stored) co_return SavedSessionCheck{};
  PersistedSession saved = std::move(**stored);

  auto client = EntClient::create(saved.server_url);
  if (!client) co_return SavedSessionCheck{};
  for (const auto& piece : ent_client::split_cookie_text(saved.cookie)) client->add_cookie(piece);

  auto user = co_await client->userinfo_or_failure();
  // Only the platform refusing the session (401, 403) proves it dead. Anything else keeps the
  // copy for the next try: no network, a 5xx from the platform or a proxy, a maintenance page
  // served as 200, a body cut short. A bad day of the platform must not sign the user out.
  if (!user) co_return SavedSessionCheck{std::nullopt, refuses_session(user.error().status)};
  co_return SavedSessionCheck{Session{std::move(*client), std::move(*user), std::move(saved.server_url)}, false};
}

}  // namespace

// Read on the runtime thread only: the reads' own task and the restore that takes them.
struct RestoreAhead {
  std::uint64_t generation = 0;  // of the state when the reads began
  std::optional<SavedSessionCheck> found;
  std::vector<std::coroutine_handle<>> waiting;

  // co_await over(): until the reads have ended.
  auto over() {
    struct Awaiter {
      RestoreAhead& ahead;
      bool await_ready() const noexcept { return ahead.found.has_value(); }
      void await_suspend(std::coroutine_handle<> h) { ahead.waiting.push_back(h); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

  static framework::Task<void> read(std::shared_ptr<RestoreAhead> ahead) {
    auto check = check_saved_session();
    SavedSessionCheck found = co_await std::move(check);
    ahead->found = std::move(found);
    for (auto h : std::exchange(ahead->waiting, {}))
      framework::post(framework::Runtime::get().context(), [h] { h.resume(); });
  }
};

void SessionState::restore_ahead() {
  auto ahead = std::make_shared<RestoreAhead>();
  {
    std::lock_guard lock(mutex_);
    if (restore_begun_ || ahead_) return;
    ahead->generation = generation_;
    ahead_ = ahead;
  }
  framework::spawn(RestoreAhead::read(std::move(ahead)));
}

framework::Task<std::optional<SessionInfo>> SessionState::restore() {
  std::shared_ptr<RestoreAhead> ahead;
  {
    std::lock_guard lock(mutex_);
    restore_begun_ = true;
    ahead = std::exchange(ahead_, nullptr);
  }
  if (ahead) {
    auto over = ahead->over();
    co_await over;
    // A sign-in, a sign-out or another restore since the reads began: they may be stale.
    if (generation() == ahead->generation) {
      auto kept = keep(std::move(*ahead->found));
      co_return co_await std::move(kept);
    }
  }
  auto check = check_saved_session();
  SavedSessionCheck found = co_await std::move(check);
  auto kept = keep(std::move(found));
  co_return co_await std::move(kept);
}

// What a restore does with what its reads found. When they found nothing to use but the platform
// did not refuse the copy (no copy, an unreadable one, no answer or a failing one), a session
// already in memory stands and is the answer: the page restores at each load, a page loaded
// again after its web process ended included, and the user is still signed in.
framework::Task<std::optional<SessionInfo>> SessionState::keep(SavedSessionCheck found) {
  if (found.refused) {
    (void)co_await clear_persisted_in_turn();
    co_return std::nullopt;
  }
  if (!found.session) co_return current();
  SessionInfo info{found.session->server_url, found.session->user.clone()};
  replace(std::move(found.session));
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
