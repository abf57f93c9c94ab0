// The events the native side sends to the page, each declared once: its name and the type of
// its payload (a record, or a JSON value held whole), and the one way to send them, which
// writes the payload itself.
// The page's contract is written from this list (src/shell/tools/page_contract.cpp), so an
// event added here reaches the page's types with its payload.
//
//   events::emit(*app, events::call_ended, nullptr);           any sink with emit(name, json text):
//   events::emit(host, events::dashboard_updated, dashboard);  the App, or a core's host
//   auto ticket = events::hold(host, events::incoming_call, call);  also for the pages that listen later
//   events::release(*app, events::incoming_call, ticket);           until released
//   events::emit(*window, events::navigate, route, done);      a DOM event in one window's page
//
// Nothing here needs GTK: the poller's and the chat gateway's cores name their events too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "dashboard/record.hpp"
#include "json/describe.hpp"
#include "json/record.hpp"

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

// An announced call: the room it was started in, the room's label, and whether it is a voice call.
struct IncomingCall {
  std::string room_id;
  std::string label;
  bool voice_only = false;

  bool operator==(const IncomingCall&) const = default;
};

constexpr auto describe(json::Tag<IncomingCall>) {
  return json::record<IncomingCall>("IncomingCall", json::required("room_id", &IncomingCall::room_id),
                                    json::required("label", &IncomingCall::label),
                                    json::required("voice_only", &IncomingCall::voice_only));
}

}  // namespace korvane::events

// A frame goes back to the page as it came: every key, "event" among them, in ascending byte order.
template <>
struct korvane::json::detail::Writer<korvane::events::ChatFrame> {
  static void write(Emitter& e, const korvane::events::ChatFrame& frame) {
    nlohmann::json whole = frame.extra;
    whole["event"] = frame.event;
    e.value(whole);
  }
};

namespace korvane::events {

template <class Payload>
struct Event {
  using payload = Payload;
  std::string_view name;
};

// A new dashboard from the poller's cycle.
inline constexpr Event<dashboard::Dashboard> dashboard_updated{"dashboard-updated"};
// The live chat connection opened (true) or ended (false).
inline constexpr Event<bool> chat_connection{"chat-connection"};
// A message of a room: the frame's `message` value exactly as the chat connection received it,
// any JSON value (null included), every key kept and nothing filled in; the page reads what it can.
inline constexpr Event<nlohmann::json> chat_message{"chat-message"};
// The chat platform's own frames, passed on whole: the room list, a room that changed, a refusal.
inline constexpr Event<ChatFrame> chat_rooms{"chat-rooms"};
inline constexpr Event<ChatFrame> chat_rooms_stale{"chat-rooms-stale"};
inline constexpr Event<ChatFrame> chat_error{"chat-error"};
// A call that someone started in one of the user's rooms.
inline constexpr Event<IncomingCall> incoming_call{"incoming-call"};
// The user the calls rang for has left (signed out, or their session was refused): the call shown, if any, is
// theirs and is no longer offered.
inline constexpr Event<std::nullptr_t> incoming_call_withdrawn{"incoming-call-withdrawn"};
// The call window went away.
inline constexpr Event<std::nullptr_t> call_ended{"call-ended"};
// The platform no longer knows the signed-in session: it has been ended here as a sign-out ends it,
// and the page asks the user to sign in again.
inline constexpr Event<std::nullptr_t> session_expired{"session-expired"};

// Every event, in the order above.
inline constexpr auto all = std::tuple{dashboard_updated, chat_connection,         chat_message,
                                       chat_rooms,        chat_rooms_stale,        chat_error,
                                       incoming_call,     incoming_call_withdrawn, call_ended,
                                       session_expired};

// A DOM event dispatched in one window's page, with its payload as the event's `detail`.
template <class Payload>
struct DomEvent {
  using payload = Payload;
  std::string_view name;
};

// The tray's request to show a screen: "/", "/chat" or "/settings".
inline constexpr DomEvent<std::string> navigate{"korvane-desktop://navigate"};

// Sends `event` with `payload`, written here by the record writer, to every page listener that
// `sink` reaches (the App, or a core's host that hands it on). Failures are the sink's to drop.
template <class Sink, class Payload>
void emit(Sink& sink, const Event<Payload>& event, const std::type_identity_t<Payload>& payload) {
  sink.emit(std::string(event.name), json::write(payload));
}

// Sends `event` as emit does, and keeps it for the page listeners of its name that come later (a page
// loaded again), each getting it once, until `release`: something still going on, such as a call that
// rings. Answers the ticket that releases this one only.
template <class Sink, class Payload>
std::uint64_t hold(Sink& sink, const Event<Payload>& event, const std::type_identity_t<Payload>& payload) {
  return sink.hold(std::string(event.name), json::write(payload));
}

// Stops keeping the held `event`: the one of `ticket` only (another held since stays).
template <class Sink, class Payload>
void release(Sink& sink, const Event<Payload>& event, std::uint64_t ticket) {
  sink.release(std::string(event.name), ticket);
}

// Dispatches `event` in the page of one window (`sink`, a framework window); `then` runs once the
// page has run it or failed to.
template <class Sink, class Payload, class Then>
void emit(Sink& sink, const DomEvent<Payload>& event, const std::type_identity_t<Payload>& payload, Then then) {
  sink.dispatch_dom_event(std::string(event.name), json::write(payload), std::move(then));
}

}  // namespace korvane::events
