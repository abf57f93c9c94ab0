// The three flows that move SessionState between empty and signed in, with the keyring copy.
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

#include "ent_client/cookie_text.hpp"
#include "framework/clock.hpp"
#include "framework/runtime.hpp"
#include "session/keyring_lane.hpp"
#include "session/state.hpp"

namespace korvane::session {

using ent_client::EntClient;

framework::Task<Result<SessionInfo>> SessionState::login(std::string server_url, std::string email,
                                                         std::string password) {
  std::uint64_t mine;
  std::uint64_t restores;
  {
    std::lock_guard lock(mutex_);
    mine = ++begun_;
    restores = restores_begun_;
  }
  auto client = EntClient::create(server_url);
  if (!client) co_return std::unexpected(client.error());
  if (auto signed_in = co_await client->login(std::move(email), std::move(password)); !signed_in)
    co_return std::unexpected(signed_in.error());
  auto user = co_await client->userinfo();
  if (!user) co_return std::unexpected(user.error());

  std::optional<PersistedSession> copy;
  if (auto cookie = client->cookie_header()) copy = PersistedSession{server_url, std::move(*cookie)};
  std::optional<Session> session =
      Session{std::move(*client), std::move(*user), std::move(server_url), std::move(copy)};
  SessionInfo info = session->info();
  hear_refusals(session);

  // Kept only when no sign-in, sign-out or restore has begun since this one did: the page has moved
  // on otherwise (a restore begun after it is the page loaded again, whose sign-in form stands), and
  // the user it moved on for stands. The copy's write is queued under the lock, so
  // that a sign-out begun right after queues its delete after it. A keyring that fails only costs
  // the next start its restore; this sign-in stands, and its answer does not wait for the write.
  bool overtaken;
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(mutex_);
    overtaken = begun_ != mine || restores_begun_ != restores;
    if (!overtaken) {
      if (session->copy) persist_in_turn(*session->copy);
      watchers = swap_locked(session);
    }
  }
  tell(watchers);
  // This session, dropped, or the one it replaced is released here, outside the lock.
  let_go(session);
  session.reset();
  if (overtaken) co_return std::unexpected(AppError::not_authenticated());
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
  if (!user) {
    if (!refuses_session(user.error().status)) co_return SavedSessionCheck{};
    co_return SavedSessionCheck{std::nullopt, std::move(saved)};
  }
  std::string server_url = saved.server_url;
  co_return SavedSessionCheck{Session{std::move(*client), std::move(*user), std::move(server_url), std::move(saved)}};
}

}  // namespace

// Read on the runtime thread only: the reads' own task and the restore that takes them.
struct RestoreAhead {
  FlowMark began;  // the state's when the reads began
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
    if (restores_begun_ > 0 || ahead_) return;
    ahead->began = reads_begin_locked();
    ahead_ = ahead;
  }
  framework::spawn(RestoreAhead::read(std::move(ahead)));
}

framework::Task<std::optional<SessionInfo>> SessionState::restore() {
  std::shared_ptr<RestoreAhead> ahead;
  {
    std::lock_guard lock(mutex_);
    ++restores_begun_;
    ahead = std::exchange(ahead_, nullptr);
  }
  if (ahead) {
    auto over = ahead->over();
    co_await over;
    // A sign-in or a sign-out begun, or another restore's replacement, since the reads began: they
    // may be stale.
    if (mark() == ahead->began) {
      auto kept = keep(std::move(*ahead->found), ahead->began);
      co_return co_await std::move(kept);
    }
  }
  FlowMark began;
  {
    std::lock_guard lock(mutex_);
    began = reads_begin_locked();
  }
  auto check = check_saved_session();
  SavedSessionCheck found = co_await std::move(check);
  auto kept = keep(std::move(found), began);
  co_return co_await std::move(kept);
}

// What a restore does with what its reads found, weighed against what happened since they began.
// - A copy that the platform accepted replaces the session in memory, unless a sign-in or a
//   sign-out began meanwhile (answered or not, failed or not: the page has moved on) or another
//   restore replaced the session, or a sign-out was deleting the copy when the reads began: the
//   copy read may be the one they end or supersede.
// - A copy that the platform refused is deleted, unless the same came meanwhile (a sign-in's
//   copy is another, a sign-out deletes it itself); the session in memory that it stands for is
//   ended as a sign-out ends it, without the platform's sign-out, which a refused session does
//   not need. A newer session stands.
// - Otherwise (no copy, an unreadable one, no answer or a failing one, or reads gone stale), the
//   session in memory is the answer: the page restores at each load, a page loaded again after
//   its web process ended included, and the user is still signed in. After a sign-out, nobody is.
framework::Task<std::optional<SessionInfo>> SessionState::keep(SavedSessionCheck found, FlowMark began) {
  std::optional<SessionInfo> answer;
  std::optional<Session> dropped;  // released outside the lock
  std::vector<std::function<void()>> watchers;
  bool delete_copy = false;
  hear_refusals(found.session);
  {
    std::lock_guard lock(mutex_);
    // No sign-in or sign-out begun, nor another restore's replacement, since the reads began, nor
    // a sign-out under way then.
    const bool unchanged = mark_locked() == began;
    if (found.refused) {
      delete_copy = unchanged;
      if (unchanged && session_ && session_->copy == found.refused) watchers = swap_locked(dropped);
    } else if (found.session && unchanged) {
      answer = found.session->info();
      dropped = std::exchange(found.session, std::nullopt);
      watchers = swap_locked(dropped);
    }
    if (!answer && session_) answer = session_->info();
  }
  tell(watchers);
  let_go(dropped);
  let_go(found.session);  // read, and not kept
  dropped.reset();
  if (delete_copy) (void)co_await clear_persisted_in_turn();
  co_return answer;
}

namespace {

framework::Task<void> check_in_background(framework::Task<RefusalCheck> check) { (void)co_await std::move(check); }

}  // namespace

void SessionState::hear_refusals(std::optional<Session>& session) {
  if (!session) return;
  session->client.on_refused(
      [guard = refusals_](const EntClient& by) { framework::spawn(check_in_background(check_guarded(guard, by))); });
}

framework::Task<RefusalCheck> SessionState::check_refusal(EntClient by) { return check_guarded(refusals_, std::move(by)); }

// The check holds the guard, not the state: the state is looked for again once the platform has answered, and each
// step runs under the guard's lock, which the state's end takes too. No step awaits.
framework::Task<RefusalCheck> SessionState::check_guarded(std::shared_ptr<RefusalGuard> guard, EntClient by) {
  const auto now = framework::clock().now();
  std::optional<RefusalMark> began;
  {
    std::lock_guard lock(guard->mutex);
    if (guard->state) began = guard->state->begin_refusal_check(by, now);
  }
  if (!began) co_return RefusalCheck::NotAsked;
  // The request that a restore makes: only the platform refusing the profile too proves the session
  // dead. A refusal of one section while the profile answers, a 5xx, a maintenance page, a body cut
  // short or no answer at all leave the user signed in: an outage is not an ended session.
  auto asking = by.userinfo_or_failure();
  auto profile = co_await std::move(asking);
  const bool refused = !profile && profile.error().status == 401;
  std::lock_guard lock(guard->mutex);
  if (!guard->state) co_return RefusalCheck::Overtaken;
  co_return guard->state->end_refusal_check(refused, *began);
}

std::optional<SessionState::RefusalMark> SessionState::begin_refusal_check(const EntClient& by,
                                                                           std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!session_ || !session_->client.same_client(by) || checking_refusal_) return std::nullopt;
  if (last_refusal_check_ && now - *last_refusal_check_ < kRefusalCheckEvery) return std::nullopt;
  checking_refusal_ = true;
  last_refusal_check_ = now;
  return RefusalMark{mark_locked(), restores_begun_};
}

RefusalCheck SessionState::end_refusal_check(bool refused, RefusalMark began) {
  std::optional<Session> ended;
  std::vector<std::function<void()>> watchers;
  std::vector<std::function<void()>> expired;
  {
    std::lock_guard lock(mutex_);
    checking_refusal_ = false;
    if (!refused) return RefusalCheck::StillSignedIn;
    // What the user did meanwhile stands: a new session, a sign-out, or the page loaded again.
    if (mark_locked() != began.flows || restores_begun_ != began.restores) return RefusalCheck::Overtaken;
    // Ended here as a sign-out ends it. The copy's delete is queued under the lock: a restore's reads
    // begun from now on come after it.
    drop_persisted_in_turn();
    watchers = swap_locked(ended);
    expired = expired_watchers_;
  }
  tell(watchers);
  // Running requests finish on copies of the client: without cookies, nothing of the session goes out again.
  ended->client.forget_cookies();
  let_go(ended);
  ended.reset();
  tell(expired);
  return RefusalCheck::Ended;
}

namespace {

// The platform's sign-out, counted until it has ended: it never fails, and its outcome is dropped.
framework::Task<void> sign_out_at_platform(EntClient client, std::shared_ptr<SignOutsUnderWay> under_way) {
  auto sent = client.logout();
  co_await std::move(sent);
  under_way->end();
}

}  // namespace

framework::Task<Result<void>> SessionState::logout() {
  auto client = begin_sign_out();
  if (!client) co_return std::unexpected(AppError::not_authenticated());
  (void)co_await clear_persisted_in_turn();
  end_sign_out();
  // Signed out here whatever the platform does: a platform that takes a minute to answer, or never
  // does, must not leave the copy, the chat or the poller to the user who asked to leave.
  platform_sign_outs_->begin();
  framework::spawn(sign_out_at_platform(std::move(*client), platform_sign_outs_));
  co_return Result<void>{};
}

}  // namespace korvane::session
