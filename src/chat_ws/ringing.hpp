// The call that rings, and the user it rings for. A call belongs to the user whose chat connection received it:
// when that user leaves (a sign-out, a session that the platform refused), the call goes with them. It is no longer
// held for the pages loaded later, the tray's indicator is cleared and the page is told to take its banner down, so
// that whoever signs in next is never offered it. A restore of the same user's session (each page load) keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "chat_ws/announce.hpp"
#include "session/records.hpp"

namespace korvane::session {
class SessionState;
}

namespace korvane::chat_ws {

// Shared by the announcement, its expiry, the call commands and the session's change watcher. Every step that tells
// the page (holding the call, withdrawing it) is taken under one lock, after the user signed in has been looked at
// afresh, so that a call and the user's leaving can never cross: either the call is withdrawn after it was held, or
// it is never held.
class RingingCall {
 public:
  explicit RingingCall(std::shared_ptr<const session::SessionState> session);
  RingingCall(const RingingCall&) = delete;
  RingingCall& operator=(const RingingCall&) = delete;

  // Tells the page of `call` and holds it for the pages loaded later, when `owner` is still the user signed in, then
  // runs `desktop` (the announcement's other effects), still under the lock: answers the ticket that releases the
  // call. Nothing at all when that user has left.
  std::optional<std::uint64_t> hold(CallHost& host, const events::IncomingCall& call, const session::Account& owner,
                                    const std::function<void()>& desktop);
  // The end of a call's ring, 180 s after its announcement: it is released, and the indicator cleared when the call
  // had set it and the user it rang for is still signed in (after a leave, the indicator is someone else's).
  void expire(CallHost& host, std::uint64_t ticket, const session::Account& owner, bool indicator);
  // The held call answered (joined or dismissed) in `room`, or whichever is held without a room: answers its ticket,
  // to be released, and forgets it. Nothing when the call held is another room's, which still rings.
  std::optional<std::uint64_t> answered(std::optional<std::string_view> room);
  // After each change of the session: when the user the calls rang for is no longer signed in, their held call is
  // released, the indicator cleared and the page told.
  void follow(CallHost& host);

 private:
  // Under the lock: takes in the user signed in now, withdrawing what the previous one left.
  void follow_locked(CallHost& host);

  struct Held {
    std::uint64_t ticket;
    std::string room_id;
  };

  std::shared_ptr<const session::SessionState> session_;
  std::mutex mutex_;
  std::optional<session::Account> signed_in_;  // as last looked at
  std::optional<Held> held_;
};

}  // namespace korvane::chat_ws
