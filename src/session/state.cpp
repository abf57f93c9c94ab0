/*
 * Holds the one signed-in session under mutex_ and counts each replacement in generation_. Every
 * change swaps the session in swap_locked, under the lock, which returns a copy of the watchers.
 * The watchers then run, and the old session's client loses its refusal handler, only after the
 * lock is released: mutex_ is not recursive, so a watcher that reads the state would otherwise
 * deadlock.
 */
#include "session/state.hpp"

#include <utility>

namespace korvane::session {

SessionState::SessionState()
    : refusals_(std::make_shared<RefusalGuard>(this)),
      platform_sign_outs_(std::make_shared<SignOutsUnderWay>()) {}

// The guard's pointer is nulled under the guard's own mutex. A refusal check still waiting on the
// platform then finds the state gone rather than a freed object.
SessionState::~SessionState() {
  {
    std::lock_guard lock(refusals_->mutex);
    refusals_->state = nullptr;
  }
  let_go(session_);
}

Result<ent_client::EntClient> SessionState::client() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::unexpected(AppError::not_authenticated());
  return session_->client;
}

std::optional<SessionInfo> SessionState::current() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return session_->info();
}

std::optional<SessionReading> SessionState::reading() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return SessionReading{session_->client, session_->info(), generation_};
}

// Returns watchers_ by copy, so the caller can run them unlocked while on_change may still append.
std::vector<std::function<void()>> SessionState::swap_locked(std::optional<Session>& session) {
  std::swap(session_, session);
  ++generation_;
  return watchers_;
}

void SessionState::tell(const std::vector<std::function<void()>>& watchers) {
  for (const auto& watcher : watchers) watcher();
}

void SessionState::replace(std::optional<Session> session) {
  hear_refusals(session);
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(mutex_);
    watchers = swap_locked(session);
  }
  // The previous session (now in `session`) is released here, outside the lock.
  tell(watchers);
  let_go(session);
}

void SessionState::let_go(std::optional<Session>& session) {
  if (session) session->client.on_refused({});
}

void SessionState::on_expired(std::function<void()> watcher) {
  std::lock_guard lock(mutex_);
  expired_watchers_.push_back(std::move(watcher));
}

std::optional<ent_client::EntClient> SessionState::begin_sign_out() {
  std::optional<Session> ended;
  std::optional<ent_client::EntClient> client;
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(mutex_);
    // Counted before the empty check: a sign-out asked while nobody is signed in still moves
    // begun_, so a sign-in under way finds its mark changed.
    ++begun_;
    if (!session_) return std::nullopt;
    client = session_->client;
    ++signing_out_;
    watchers = swap_locked(ended);
  }
  tell(watchers);
  let_go(ended);
  return client;
}

void SessionState::end_sign_out() {
  std::lock_guard lock(mutex_);
  --signing_out_;
}

FlowMark SessionState::mark() const {
  std::lock_guard lock(mutex_);
  return mark_locked();
}

FlowMark SessionState::reads_begin_locked() const {
  // Neither counter can reach UINT64_MAX in practice, so a mark taken during a sign-out never
  // equals a later one.
  return signing_out_ > 0 ? FlowMark{UINT64_MAX, UINT64_MAX} : mark_locked();
}

void SignOutsUnderWay::begin() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void SignOutsUnderWay::end() {
  {
    std::lock_guard lock(mutex_);
    --count_;
  }
  over_.notify_all();
}

bool SignOutsUnderWay::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // False when the limit passes with sign-outs still counted.
  return over_.wait_for(lock, limit, [this] { return count_ == 0; });
}

bool SessionState::wait_for_platform_sign_outs(std::chrono::milliseconds limit) const {
  return platform_sign_outs_->wait(limit);
}

std::uint64_t SessionState::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void SessionState::on_change(std::function<void()> watcher) {
  std::lock_guard lock(mutex_);
  watchers_.push_back(std::move(watcher));
}

}  // namespace korvane::session
