/*
 * Binds the chat connection to the signed-in session. credentials() takes the address, cookie,
 * user and client from one session reading and records its generation. watch_session() stores the
 * connection's end callback, and session_changed() fires it on each later change. One mutex guards
 * end_, read_generation_, owner_ and client_, because the session's change callback and the
 * connection side reach them from separate calls.
 */
#include "chat_ws/session_host.hpp"

#include "session/state.hpp"

namespace korvane::chat_ws {

SessionHost::SessionHost(std::shared_ptr<session::SessionState> session, std::shared_ptr<ChatGateway> gateway,
                         EmitFn emit, CallStarted call_started, KeepAlive keep_alive)
    : session_(std::move(session)),
      gateway_(std::move(gateway)),
      emit_(std::move(emit)),
      call_started_(std::move(call_started)),
      keep_alive_(keep_alive) {
  // The lambda captures this raw and is never unregistered, so the SessionHost must outlive the
  // state's change notifications.
  session_->on_change([this] { session_changed(); });
}

std::optional<Credentials> SessionHost::credentials() {
  // One reading: the address, the cookies and the user whose connection it will be are of one session.
  auto reading = session_->reading();
  // Without a reading or a cookie header, no credentials are answered and nothing is recorded.
  if (!reading) return std::nullopt;
  auto cookie = reading->client.cookie_header();
  if (!cookie) return std::nullopt;
  std::lock_guard lock(mutex_);
  // A connection opened with them lasts only while this generation stands (watch_session).
  read_generation_ = reading->generation;
  owner_ = session::account_of(reading->info);
  client_ = reading->client;
  return Credentials{std::move(reading->info.server_url), std::move(*cookie)};
}

framework::Task<ListenResult> SessionHost::listen(Credentials credentials) {
  return chat_ws::listen(*this, std::move(credentials.server_url), std::move(credentials.cookie), keep_alive_);
}

void SessionHost::log(std::string_view text) { log_line(text); }

void SessionHost::emit(std::string_view event, std::string payload_json) { emit_(event, std::move(payload_json)); }

framework::Task<void> SessionHost::call_started(nlohmann::json frame, const ReadLoopState& state) {
  session::Account owner;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so a concurrent credentials() cannot change the owner while it is
    // handed on.
    owner = owner_;
  }
  return call_started_(std::move(frame), state, std::move(owner));
}

void SessionHost::watch_session(std::function<void()> end) {
  bool changed;
  {
    std::lock_guard lock(mutex_);
    end_ = end;
    // Checked under the lock that credentials() also takes: credentials read at generation 3 while
    // the session is at 4 end the connection at once.
    changed = session_->generation() != read_generation_;
  }
  // The session changed while the connection was being made.
  if (changed) end();
}

void SessionHost::unwatch_session() {
  std::lock_guard lock(mutex_);
  // From here on, session changes end nothing until the next watch_session.
  end_ = nullptr;
}

void SessionHost::handshake_refused() {
  std::optional<ent_client::EntClient> client;
  {
    std::lock_guard lock(mutex_);
    client = client_;
  }
  if (client) client->refused();
}

void SessionHost::session_changed() {
  std::function<void()> end;
  {
    std::lock_guard lock(mutex_);
    // Copied, then called outside the lock, so an end() that calls watch_session or
    // unwatch_session does not deadlock on mutex_.
    end = end_;
  }
  if (end) end();
}

}  // namespace korvane::chat_ws
