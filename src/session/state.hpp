// SessionState: the application's one signed-in session, a mutex over an optional triple of
// the platform client (whose jar holds the session cookies), the user's profile and the
// server address exactly as typed. It is shared by the commands and the background tasks.
//
// The lock is taken only to copy or to replace the triple, never across an await: a request
// runs on a copy of the client, so a sign-out or a new sign-in during it leaves it to finish
// on the old client. The flows that fill and empty it (sign-in, restore, sign-out) run on
// the runtime and reach the keyring through the worker pool.
//
// The flows overlap, and what the user did last stands: a sign-in, or a restore, that another
// sign-in or a sign-out began after (the page moved on while the platform was slow) is dropped
// when its platform answers; it keeps nothing here and writes nothing to the keyring. The page
// restores at each load, so a restore begun after a sign-in means that the page which asked for
// the sign-in has gone: that sign-in is dropped too.
//
// A session that the platform no longer knows ends here too: a request of the session answered
// 401 makes the state ask the platform for the profile (check_refusal), and only a 401 there ends
// it, as a sign-out does but without the platform's sign-out; an outage is no proof.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ent_client/client.hpp"
#include "ent_client/records.hpp"
#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "session/records.hpp"

namespace korvane::session {

struct Session {
  ent_client::EntClient client;
  ent_client::UserInfo user;
  std::string server_url;  // as typed, never the parsed form
  // The keyring copy that this session was written as at its sign-in, or read from at its
  // restore; nothing when no copy stands for it. A copy that the platform refuses ends the
  // session it stands for.
  std::optional<PersistedSession> copy = std::nullopt;

  // The session as the front end sees it: copies of the typed address and of the profile.
  SessionInfo info() const { return SessionInfo{server_url, user.clone()}; }
};

// What a restore's reads found: the keyring copy's session when the platform accepted it, or
// the copy when the platform refused it, 401 or 403 (it is then to be deleted).
struct SavedSessionCheck {
  std::optional<Session> session;
  std::optional<PersistedSession> refused = std::nullopt;
};

// One reading of the session for work that runs on it: its client, what the front end sees of
// it and the generation it was read at, all taken under one lock, so that they are of one session.
struct SessionReading {
  ent_client::EntClient client;
  SessionInfo info;
  std::uint64_t generation;
};

// Where the flows stood at a moment: the replacements made and the sign-ins and sign-outs begun.
// A flow that finds the same mark when its platform answers was overtaken by none of them.
struct FlowMark {
  std::uint64_t generation = 0;
  std::uint64_t begun = 0;
  bool operator==(const FlowMark&) const = default;
};

// What a check of the platform's refusal came to.
enum class RefusalCheck {
  NotAsked,       // not the session's client, a check under way, or one made less than 30 s ago
  StillSignedIn,  // the profile answered, or failed otherwise than with 401: nothing changes
  Ended,          // the profile was refused: the session ended
  Overtaken,      // the profile was refused, but a sign-in, a sign-out or a restore began meanwhile
};

// The least time between two checks, on the runtime's clock: a platform that refuses every request
// is asked once, not once per request.
inline constexpr std::chrono::seconds kRefusalCheckEvery{30};

// A restore's reads begun before the front end asks for the restore (restore_ahead).
struct RestoreAhead;
// The platform's sign-outs sent and not yet over, counted so that the program's end may wait for them.
class SignOutsUnderWay {
 public:
  void begin();
  void end();
  // Whether none is left, waiting up to `limit` for them.
  bool wait(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable over_;
  unsigned count_ = 0;
};

class SessionState {
 public:
  SessionState();
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;
  ~SessionState();

  // A copy of the session's client (sharing its jar), or `NotAuthenticated`.
  Result<ent_client::EntClient> client() const;
  // The session as the front end sees it, or nothing when nobody is signed in.
  std::optional<SessionInfo> current() const;
  // The client, the session as the front end sees it and the generation, read together; nothing
  // when nobody is signed in. Work that spans awaits (the dashboard's build) takes this one reading
  // and compares `generation()` with it afterwards to know whether its session still stands.
  std::optional<SessionReading> reading() const;
  // Drops the triple held before, if any, and keeps `session` (or nothing); then tells the
  // change watchers, on this thread, outside the lock.
  void replace(std::optional<Session> session);

  // Counts the replacements, a sign-out's emptying among them: two equal readings saw the same
  // session.
  std::uint64_t generation() const;
  // Called after every replacement, for as long as the state lives (the chat connection
  // ends with the session it was opened for).
  void on_change(std::function<void()> watcher);

  // Signs in at `server_url` and keeps the session in memory and, when the jar gives a
  // Cookie header text, in the keyring (a keyring failure is ignored). On failure nothing
  // changes, neither here nor in the keyring. A sign-in that another sign-in, a sign-out or a
  // restore began after, whether that one has ended or failed, is dropped when the platform
  // answers: it keeps nothing, writes no copy, and answers `NotAuthenticated` (no session came of
  // it) to a page that has moved on or been loaded again.
  framework::Task<Result<SessionInfo>> login(std::string server_url, std::string email, std::string password);
  // Brings back the keyring copy when the platform still accepts it; never an error. Only a
  // profile request that the platform refused (401, 403) deletes the copy, and ends the session
  // in memory when that copy stands for it; any other failure (no answer, a 5xx, a body that is
  // not a profile) keeps it for the next try. Without a copy to use, the session in memory, if
  // any, is the answer. A restore keeps or deletes nothing when, after its reads began, a sign-in
  // or a sign-out began (answered, failed or still under way) or another restore replaced the
  // session: it answers the session in memory then (nothing after a sign-out).
  framework::Task<std::optional<SessionInfo>> restore();
  // Starts a restore's reads now, on the runtime: the keyring copy and, only when there is one,
  // the platform's profile for it. Nothing is kept or deleted until the front end asks: its first
  // restore takes what they found (waiting for them when they are still under way) when no
  // sign-in or sign-out has begun and no other restore has replaced the session since they
  // began, and reads again otherwise; it weighs them as the reads of its own. Does nothing once
  // a restore has begun.
  void restore_ahead();
  // Ends the session here at once: empties it (the change watchers close the chat connection)
  // and deletes the keyring copy, then answers. The platform's sign-out is sent afterwards, on
  // the session's client, and nothing it answers (or fails to) changes this state or the keyring:
  // a sign-in or a restore made meanwhile stands. `NotAuthenticated` (and nothing sent) when
  // nobody is signed in; a sign-in still under way is overtaken all the same, since leaving is
  // what the user asked for last.
  framework::Task<Result<void>> logout();
  // The platform refused a request of `by` (401). When `by` is the session's client, no check is
  // under way and none began within kRefusalCheckEvery, asks the platform for the profile; a 401
  // there ends the session here as a sign-out does (emptied, the change watchers told, the jar's
  // cookies forgotten, the keyring copy deleted), without the platform's sign-out, and then tells
  // the expiry watchers. Anything else answered (a profile, a 5xx, an unreadable body, no answer)
  // changes nothing. A sign-in, a sign-out or a restore begun while the platform answers wins: the
  // check then ends nothing. The session's client calls it on every 401 (ent_client::EntClient::on_refused).
  framework::Task<RefusalCheck> check_refusal(ent_client::EntClient by);
  // Called, on the runtime thread, after a session has ended because the platform refused it.
  void on_expired(std::function<void()> watcher);

  // Blocks until the platform's sign-outs sent so far have ended, or `limit` has passed: whether
  // they all ended. The program waits so at its end, so that a quit right after a sign-out still
  // tells the platform, while a platform that does not answer holds it a few seconds at most.
  bool wait_for_platform_sign_outs(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  std::optional<Session> session_;
  std::uint64_t generation_ = 0;
  std::uint64_t begun_ = 0;           // sign-ins and sign-outs begun
  std::uint64_t restores_begun_ = 0;  // restores the page asked for, each a page loaded; none yet: reads may go ahead
  unsigned signing_out_ = 0;          // sign-outs that have emptied the state and not yet deleted the copy
  std::vector<std::function<void()>> watchers_;
  std::vector<std::function<void()>> expired_watchers_;
  bool checking_refusal_ = false;
  std::optional<std::chrono::system_clock::time_point> last_refusal_check_;
  // The state as its refusal checks reach it: a check waits for the platform with this, not the state,
  // and finds the state gone when it has gone meanwhile.
  struct RefusalGuard {
    explicit RefusalGuard(SessionState* s) : state(s) {}
    std::mutex mutex;
    SessionState* state;  // null once the state has gone
  };
  std::shared_ptr<RefusalGuard> refusals_;
  std::shared_ptr<RestoreAhead> ahead_;
  std::shared_ptr<SignOutsUnderWay> platform_sign_outs_;

  // Under the lock: keeps `session` (or nothing), counts the change and answers the watchers to
  // tell, outside the lock, while the previous session, now in `session`, is released there too.
  std::vector<std::function<void()>> swap_locked(std::optional<Session>& session);
  static void tell(const std::vector<std::function<void()>>& watchers);
  // A sign-out's start, counted as begun: the session emptied, and a copy of the client it signs
  // out, or nothing when nobody is signed in.
  std::optional<ent_client::EntClient> begin_sign_out();
  // A sign-out's end here: its keyring copy is deleted.
  void end_sign_out();
  // Before `session` is kept: its client's refusals come to this state. `let_go` no longer tells it.
  void hear_refusals(std::optional<Session>& session);
  static void let_go(std::optional<Session>& session);
  // Where the flows stood when a refusal check began.
  struct RefusalMark {
    FlowMark flows;
    std::uint64_t restores;
  };
  // A refusal check's start: the mark to compare with at its end, or nothing when it is not to ask.
  std::optional<RefusalMark> begin_refusal_check(const ent_client::EntClient& by,
                                                 std::chrono::system_clock::time_point now);
  // Its end, once the profile has been answered (`refused`: with 401).
  RefusalCheck end_refusal_check(bool refused, RefusalMark began);
  static framework::Task<RefusalCheck> check_guarded(std::shared_ptr<RefusalGuard> guard, ent_client::EntClient by);
  // Under the lock: the flows' mark now.
  FlowMark mark_locked() const { return FlowMark{generation_, begun_}; }
  FlowMark mark() const;
  // Under the lock: where a restore's reads begin, the mark now, or a mark that never matches
  // while a sign-out is under way (the copy they read may be the one it is deleting).
  FlowMark reads_begin_locked() const;
  // What a restore does with what its reads, begun at `began`, found.
  framework::Task<std::optional<SessionInfo>> keep(SavedSessionCheck found, FlowMark began);
};

}  // namespace korvane::session
