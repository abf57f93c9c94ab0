#include "chat_ws/incoming_call.hpp"

namespace korvane::chat_ws {

// TODO(calls): the call announcement lands with the calls work; until then a "call-started"
// frame is dropped by the read loop.
std::optional<IncomingCall> incoming_call(const nlohmann::json&, const std::optional<std::string>&,
                                          const std::map<std::string, std::string>&) {
  return std::nullopt;
}

framework::Task<void> announce(framework::AppHandle, IncomingCall) { co_return; }

}  // namespace korvane::chat_ws
