// What the poller needs of the application, as one interface: the preferences file, the
// session, the dashboard builder, the page's events and the desktop notifications. The
// application's own host (start.cpp) wires these to the real program; the unit tests give
// a scripted one and a manual clock, so a day of cycles passes in milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/preferences.hpp"
#include "dashboard/record.hpp"
#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "session/records.hpp"

namespace korvane::poller {

// The session signed in: a count that changes with every sign-in and sign-out
// (SessionState::generation), and whose it is.
struct SignedIn {
  std::uint64_t generation;
  session::Account user;

  bool operator==(const SignedIn&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;
  // config::load_preferences, run where blocking is allowed.
  virtual framework::Task<Result<config::UserPreferences>> preferences() = 0;
  // The session signed in now, or nothing when nobody is signed in.
  virtual std::optional<SignedIn> session() = 0;
  // Builds for the session signed in when it begins, telling which sections failed; fails once
  // that session has ended or been replaced (dashboard::build_dashboard).
  virtual framework::Task<Result<dashboard::Dashboard>> build_dashboard() = 0;
  // Both are fire and forget: their failures are dropped by the host.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  virtual void show_notification(const std::string& title, const std::string& body) = 0;
};

}  // namespace korvane::poller
