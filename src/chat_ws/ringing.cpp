/*
 * Every public method takes `mutex_`. `hold`, `expire` and `follow` first refresh `signed_in_`
 * from the session through `follow_locked`, so the held call and the page's banner change
 * together. `answered` alone skips that refresh.
 */
#include "chat_ws/ringing.hpp"

#include "events/catalogue.hpp"
#include "session/state.hpp"

namespace korvane::chat_ws {

RingingCall::RingingCall(std::shared_ptr<const session::SessionState> session) : session_(std::move(session)) {}

void RingingCall::follow_locked(CallHost& host) {
  std::optional<session::Account> now = session::account_of(session_->current());
  // The same account, as after a page load's restore, changes nothing.
  if (now == signed_in_) return;
  const bool someone_left = signed_in_.has_value();
  signed_in_ = std::move(now);
  // Going from no user to a first one is not a leave, so there is nothing to withdraw.
  if (!someone_left) return;
  if (held_) events::release(host, events::incoming_call, std::exchange(held_, std::nullopt)->ticket);
  host.set_call_indicator(std::nullopt);
  events::emit(host, events::incoming_call_withdrawn, nullptr);
}

std::optional<std::uint64_t> RingingCall::hold(CallHost& host, const events::IncomingCall& call,
                                               const session::Account& owner, const std::function<void()>& desktop) {
  std::lock_guard lock(mutex_);
  follow_locked(host);
  // Checked after the refresh, so a user who has just left gets no hold and `desktop` never runs.
  if (signed_in_ != owner) return std::nullopt;
  const std::uint64_t ticket = events::hold(host, events::incoming_call, call);
  held_ = Held{ticket, call.room_id};
  desktop();
  return ticket;
}

void RingingCall::expire(CallHost& host, std::uint64_t ticket, const session::Account& owner, bool indicator) {
  std::lock_guard lock(mutex_);
  follow_locked(host);
  // Released whatever is held. `held_` is cleared only for this ticket, so a newer call keeps
  // ringing.
  events::release(host, events::incoming_call, ticket);
  if (held_ && held_->ticket == ticket) held_.reset();
  if (indicator && signed_in_ == owner) host.set_call_indicator(std::nullopt);
}

std::optional<std::uint64_t> RingingCall::answered(std::optional<std::string_view> room) {
  std::lock_guard lock(mutex_);
  // With no room given, any held call matches. With a room given, another room's call is left
  // held.
  if (!held_ || (room && held_->room_id != *room)) return std::nullopt;
  return std::exchange(held_, std::nullopt)->ticket;
}

void RingingCall::follow(CallHost& host) {
  std::lock_guard lock(mutex_);
  follow_locked(host);
}

}  // namespace korvane::chat_ws
