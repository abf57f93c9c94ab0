#include "session/state.hpp"

#include <utility>

namespace korvane::session {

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

std::optional<SessionInfo> SessionState::settled_locked() const {
  if (!session_ || signing_out_ > 0) return std::nullopt;
  return session_->info();
}

std::vector<std::function<void()>> SessionState::swap_locked(std::optional<Session>& session) {
  std::swap(session_, session);
  ++generation_;
  return watchers_;
}

void SessionState::tell(const std::vector<std::function<void()>>& watchers) {
  for (const auto& watcher : watchers) watcher();
}

void SessionState::replace(std::optional<Session> session) {
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(mutex_);
    watchers = swap_locked(session);
  }
  // The previous session (now in `session`) is released here, outside the lock.
  tell(watchers);
}

std::optional<ent_client::EntClient> SessionState::begin_sign_out() {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  ++signing_out_;
  ++generation_;
  return session_->client;
}

void SessionState::end_sign_out() {
  std::optional<Session> none;
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(mutex_);
    --signing_out_;
    watchers = swap_locked(none);
  }
  tell(watchers);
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
