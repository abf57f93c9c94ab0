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
  return SessionInfo{session_->server_url, session_->user.clone()};
}

void SessionState::replace(std::optional<Session> session) {
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(mutex_);
    std::swap(session_, session);
    ++generation_;
    watchers = watchers_;
  }
  // The previous session (now in `session`) is released here, outside the lock.
  for (const auto& watcher : watchers) watcher();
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
