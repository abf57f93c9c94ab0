// The announcement of an incoming call and the tray's call indicator. A call reaches
// nobody when the user it came for has left by the time it is announced (RingingCall::hold);
// a call the user started themselves, once the chat has said who they are, is not announced
// at all (incoming_call.hpp). Otherwise the page hears of it whatever the settings, and the
// desktop (notification, indicator, window to the front) only when the user's
// videoconference switch and quiet hours allow.
// The announcement knows the application through CallHost, so that its tests run on a
// manual clock without GTK.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat_ws/incoming_call.hpp"
#include "config/preferences.hpp"
#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "session/records.hpp"

namespace korvane::chat_ws {

// How long an announced call rings: it keeps the indicator that long, whatever happens meanwhile, and stays held
// for the pages loaded meanwhile, unless the user joins or dismisses it first, or leaves.
inline constexpr std::chrono::seconds kCallRings{180};

class CallHost {
 public:
  virtual ~CallHost() = default;
  // config::load_preferences, where blocking is allowed.
  virtual framework::Task<Result<config::UserPreferences>> preferences() = 0;
  // The rest is fire and forget: the host drops the failures.
  // An event for the page that is also kept for the pages that listen later (a page loaded again),
  // until released (events::hold and events::release write them): answers the release's ticket.
  virtual std::uint64_t hold(std::string event, std::string payload_json) = 0;
  virtual void release(std::string event, std::uint64_t ticket) = 0;
  // An event for the page listening now only.
  virtual void emit(std::string event, std::string payload_json) = 0;
  virtual void show_notification(const std::string& title, const std::string& body) = 0;
  virtual void set_call_indicator(std::optional<std::string> label) = 0;
  virtual void raise_main_window() = 0;
};

class RingingCall;

// Announces one call, received on the chat connection of `owner`: nothing when that user has left meanwhile. Its
// expiry (the held call released, the indicator cleared) is a detached task on the runtime's clock.
framework::Task<void> announce_with(std::shared_ptr<CallHost> host, std::shared_ptr<RingingCall> ringing,
                                    IncomingCall call, session::Account owner);

}  // namespace korvane::chat_ws
