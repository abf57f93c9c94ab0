// The gateway bound to the signed-in session: credentials come from SessionState, the
// connection is attached to ChatGateway, and a connection ends as soon as the session it was
// opened for is signed out or replaced, so that no message or call of a previous account
// reaches the screen or the desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "chat_ws/loop.hpp"
#include "chat_ws/ringing.hpp"
#include "ent_client/client.hpp"

namespace korvane::session {
class SessionState;
}

namespace korvane::chat_ws {

class SessionHost final : public Host, public Peer {
 public:
  // With the user of the connection that received the frame: the call is theirs.
  using CallStarted =
      std::function<framework::Task<void>(nlohmann::json frame, const ReadLoopState& state, session::Account owner)>;

  // Registers itself with `session` for good: a SessionHost lives as long as the state.
  SessionHost(std::shared_ptr<session::SessionState> session, std::shared_ptr<ChatGateway> gateway, EmitFn emit,
              CallStarted call_started, KeepAlive keep_alive = {});

  std::optional<Credentials> credentials() override;
  framework::Task<ListenResult> listen(Credentials credentials) override;
  void log(std::string_view text) override;

  void emit(std::string_view event, std::string payload_json) override;
  ChatGateway& gateway() override { return *gateway_; }
  framework::Task<void> call_started(nlohmann::json frame, const ReadLoopState& state) override;
  void watch_session(std::function<void()> end) override;
  void unwatch_session() override;
  // Tells the client of the credentials read last, whose session the platform refused.
  void handshake_refused() override;

 private:
  void session_changed();

  std::shared_ptr<session::SessionState> session_;
  std::shared_ptr<ChatGateway> gateway_;
  EmitFn emit_;
  CallStarted call_started_;
  KeepAlive keep_alive_;
  std::mutex mutex_;
  std::function<void()> end_;
  std::uint64_t read_generation_ = 0;
  session::Account owner_;  // the user of the credentials read last, whose connection it is
  std::optional<ent_client::EntClient> client_;  // the client of the credentials read last
};

}  // namespace korvane::chat_ws
