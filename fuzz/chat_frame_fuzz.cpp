// libFuzzer target of the chat connection's read loop: the input is a run of text frames, one a
// line, dispatched in order with one state, as a connection reads them. Any frames must give
// known events with JSON payloads, and a handed-back call must yield an announcement or nothing,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chat_ws/frames.hpp"
#include "chat_ws/incoming_call.hpp"

namespace {

bool known_event(std::string_view event) {
  return event == "chat-message" || event == "chat-rooms" || event == "chat-rooms-stale" || event == "chat-error";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane::chat_ws;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  ReadLoopState state;
  const EmitFn emit = [](std::string_view event, std::string payload) {
    if (!known_event(event)) std::abort();
    // What reaches the page must read back as JSON.
    if (!nlohmann::json::accept(payload)) std::abort();
  };
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view frame = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    auto call = dispatch_frame(frame, state, emit);
    if (!call) continue;
    if (!call->is_object() || call->value("event", std::string()) != "call-started") std::abort();
    if (auto announced = incoming_call(*call, state.chat_user_id, state.room_labels)) {
      if (announced->room_id != (*call)["roomId"].get<std::string>()) std::abort();
      const auto label = state.room_labels.find(announced->room_id);
      if (announced->label != (label != state.room_labels.end() ? label->second : "Conversation")) std::abort();
    }
  }
  return 0;
}
