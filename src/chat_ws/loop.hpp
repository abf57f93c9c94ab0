// The chat gateway's task: check for a session, connect, and after every connection or
// failed attempt pause and check again, forever. The pauses grow from 3 seconds, doubling
// up to 60; a check without a session waits 5 seconds; a connection that the server closed
// resets them. The loop knows the application only through `Host`, and it pauses on the
// runtime's clock, so its tests run in virtual time.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "chat_ws/connection.hpp"
#include "framework/task.hpp"

namespace korvane::chat_ws {

// The current session's server address (as typed at sign-in) and its Cookie header text.
struct Credentials {
  std::string server_url;
  std::string cookie;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual std::optional<Credentials> credentials() = 0;
  virtual framework::Task<ListenResult> listen(Credentials credentials) = 0;
  // One "[chat-ws] " line.
  virtual void log(std::string_view text) = 0;
};

inline constexpr std::chrono::seconds kFirstPause{3};
inline constexpr std::chrono::seconds kLongestPause{60};
inline constexpr std::chrono::seconds kNoSessionPause{5};

// Runs for as long as the process lives.
framework::Task<void> run_gateway(Host& host);

}  // namespace korvane::chat_ws
