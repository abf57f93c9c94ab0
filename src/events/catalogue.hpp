// The events the native side sends to the page, each declared once: its name and the
// record of its payload. The page's contract is written from this list (src/shell/tools/
// page_contract.cpp), so an event added here reaches the page's types with its payload.
//
//   app->emit(std::string(events::call_ended.name), "null");
//
// Nothing here needs GTK: the poller's and the chat gateway's cores can name their events.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "chat_ws/incoming_call.hpp"
#include "dashboard/record.hpp"
#include "ent_client/records.hpp"
#include "json/describe.hpp"

namespace korvane::events {

// A frame of the chat platform, passed on whole: its `event` and whatever else the platform put in it (a
// refusal's `code`, the room list).
struct ChatFrame {
  std::string event;
  nlohmann::json extra = nlohmann::json::object();

  bool operator==(const ChatFrame&) const = default;
};

constexpr auto describe(json::Tag<ChatFrame>) {
  return json::record<ChatFrame>("ChatFrame", json::extra(&ChatFrame::extra), json::required("event", &ChatFrame::event));
}

template <class Payload>
struct Event {
  using payload = Payload;
  std::string_view name;
};

// A new dashboard from the poller's cycle.
inline constexpr Event<dashboard::Dashboard> dashboard_updated{"dashboard-updated"};
// The live chat connection opened (true) or ended (false).
inline constexpr Event<bool> chat_connection{"chat-connection"};
// A message of a room, as the chat connection received it.
inline constexpr Event<ent_client::ChatMessage> chat_message{"chat-message"};
// The chat platform's own frames, passed on whole: the room list, a room that changed, a refusal.
inline constexpr Event<ChatFrame> chat_rooms{"chat-rooms"};
inline constexpr Event<ChatFrame> chat_rooms_stale{"chat-rooms-stale"};
inline constexpr Event<ChatFrame> chat_error{"chat-error"};
// A call that someone started in one of the user's rooms.
inline constexpr Event<chat_ws::IncomingCall> incoming_call{"incoming-call"};
// The call window went away.
inline constexpr Event<std::nullptr_t> call_ended{"call-ended"};

// Every event, in the order above.
inline constexpr auto all = std::tuple{dashboard_updated, chat_connection, chat_message, chat_rooms,
                                       chat_rooms_stale,  chat_error,      incoming_call, call_ended};

}  // namespace korvane::events
