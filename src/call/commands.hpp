// The four call commands: `start_call` (the platform starts the call, the window "call"
// opens it), `close_call`, `open_call_in_browser` and `dismiss_incoming_call`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat_ws/ringing.hpp"
#include "ent_client/records.hpp"
#include "error/app_error.hpp"
#include "framework/app_handle.hpp"
#include "framework/task.hpp"
#include "json/describe.hpp"
#include "session/state.hpp"

namespace korvane::call {

inline std::string default_call_label() { return "Conversation"; }

struct StartCallArgs {
  std::string roomId;
  bool voiceOnly = false;
  std::string label = default_call_label();
};

constexpr auto describe(json::Tag<StartCallArgs>) {
  return json::record<StartCallArgs>("StartCallArgs", json::required("roomId", &StartCallArgs::roomId),
                                     json::defaulted("voiceOnly", &StartCallArgs::voiceOnly),
                                     json::defaulted("label", &StartCallArgs::label, &default_call_label));
}

struct CallRoomArgs {
  std::string roomId;
};

constexpr auto describe(json::Tag<CallRoomArgs>) {
  return json::record<CallRoomArgs>("CallRoomArgs", json::required("roomId", &CallRoomArgs::roomId));
}

// The call a dismissal answers: its room, or whichever rings without one.
struct DismissCallArgs {
  std::optional<std::string> roomId;
};

constexpr auto describe(json::Tag<DismissCallArgs>) {
  return json::record<DismissCallArgs>("DismissCallArgs", json::optional("roomId", &DismissCallArgs::roomId));
}

// Where the platform's answer says the call opens, first rule that applies: the
// bootstrap address in "iframe" mode, the call address, the bootstrap address; `Server`
// (with the status 200) when it names neither. An empty address is still an address.
Result<std::string> choose_call_address(const ent_client::CallTargets& targets);

// The call page's address from the resolved text of the chosen one: `Internal` when it is
// no address, and the error of no address at all when it is not an http or https page.
Result<std::string> call_page_address(std::string_view resolved);

// Once the call window shows the call, the ring of that room's call ends (another room's still rings). When the
// user who asked has left by the time the platform answers, no window opens: `NotAuthenticated`.
framework::Task<Result<void>> start_call(framework::AppHandle app, std::shared_ptr<session::SessionState> state,
                                         std::shared_ptr<chat_ws::RingingCall> ringing, StartCallArgs args);
void close_call(framework::AppHandle app);
// Opens the platform's web chat at the call in the system browser; nothing without a session.
framework::Task<void> open_call_in_browser(std::shared_ptr<session::SessionState> state, CallRoomArgs args);
// Clears the call indicator and ends the ring of the call dismissed, and of no other.
void dismiss_incoming_call(framework::AppHandle app, std::shared_ptr<chat_ws::RingingCall> ringing,
                           DismissCallArgs args);

}  // namespace korvane::call
