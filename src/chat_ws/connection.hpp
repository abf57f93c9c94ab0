// One live chat connection: the WebSocket handshake with the session's cookie, the read loop
// that turns server frames into events, and the writer that sends the queued frames. What the
// connection needs of the application comes through `Peer`, so the tests drive it without one.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "chat_ws/channel.hpp"
#include "chat_ws/frames.hpp"
#include "chat_ws/gateway.hpp"
#include "framework/task.hpp"

namespace korvane::chat_ws {

// How a connection that did open came to its end.
enum class ListenEnd {
  ServerClosed,    // the server closed it with a closing handshake
  SessionChanged,  // the session it was opened for ended or was replaced: we closed it
};
// The end of a connection, or the message of the step that failed (handshake or read).
using ListenResult = std::expected<ListenEnd, std::string>;

class Peer {
 public:
  virtual ~Peer() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  virtual ChatGateway& gateway() = 0;
  // A "call-started" frame with the read loop's state; awaited before the next frame is read.
  virtual framework::Task<void> call_started(nlohmann::json frame, const ReadLoopState& state) = 0;
  // While a connection is open, `end` (callable from any thread) ends it when the session
  // it was opened for goes away; `unwatch_session` forgets it.
  virtual void watch_session(std::function<void()> end) = 0;
  virtual void unwatch_session() = 0;
  // The platform answered the opening handshake 401: it may no longer know the session.
  virtual void handshake_refused() {}
};

// What reaches the read loop: a text frame, the end of the connection (with the error text
// of a failed one, empty for a closing handshake), or the session's end.
struct Incoming {
  enum class Kind { Text, Closed, SessionChanged };
  Kind kind;
  std::string text;
};
using Inbox = Channel<Incoming>;

// How long the opening handshake (resolution, connection, TLS, the upgrade's answer) may take.
inline constexpr std::chrono::seconds kHandshakeDeadline{30};

// How an open connection is known to be alive. A quiet chat is normal, but a connection that a
// laptop's sleep or a changed network has cut stays open on our side without a close or an error,
// and nothing would ever arrive on it again: it is pinged, and it ends as a failed one once
// nothing, no frame and no pong, has come for a while.
struct KeepAlive {
  std::chrono::seconds ping_every{30};
  std::chrono::seconds silence_limit{75};
};

// Ends a connection's read loop for the end of the session it was opened for: ahead of the frames still queued
// (read while a call was being announced, say), which were the ended session's and are dropped with the connection,
// never dispatched to the next user's page.
void end_for_session(const Inbox::Sender& inbox);

// A text is a valid header value unless it holds a control character other than tab.
bool valid_header_value(std::string_view text);

// Opens one connection to the chat of `server_url` with `cookie` as its Cookie header, serves
// it until it ends, and cleans up: attaches a fresh outgoing queue to the gateway, emits
// "chat-connection" true, runs the read loop, then detaches, stops the writer and emits
// "chat-connection" false. Runs on the runtime thread.
framework::Task<ListenResult> listen(Peer& peer, std::string server_url, std::string cookie,
                                     KeepAlive keep_alive = {});

// Reads the connection's items until it ends, dispatching each text frame.
framework::Task<ListenResult> read_loop(Inbox::Receiver& inbox, Peer& peer);

// The line "[chat-ws] {text}" on standard error, written whole.
void log_line(std::string_view text);

}  // namespace korvane::chat_ws
