// The four session commands: `login`, `logout`, `restore_session` and `current_session`.
// Each runs its flow on the shared SessionState: a SessionInfo, null, or the AppError
// whose French message is the rejection. They need nothing of the application but its
// session state, which the command table hands them by type.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "json/describe.hpp"
#include "session/state.hpp"

namespace korvane::commands {

using SessionStatePtr = std::shared_ptr<session::SessionState>;

struct LoginArgs {
  std::string server_url;
  std::string email;
  std::string password;
};
constexpr auto describe(json::Tag<LoginArgs>) {
  return json::record<LoginArgs>("LoginArgs", json::required("serverUrl", &LoginArgs::server_url),
                                 json::required("email", &LoginArgs::email),
                                 json::required("password", &LoginArgs::password));
}

framework::Task<Result<session::SessionInfo>> login(LoginArgs args, SessionStatePtr state);
// Rejects with "Aucune session active" when nobody is signed in.
framework::Task<Result<void>> logout(SessionStatePtr state);
// A SessionInfo or null; never rejects.
framework::Task<std::optional<session::SessionInfo>> restore_session(SessionStatePtr state);
// The session in memory: a SessionInfo or null; no request, no keyring.
framework::Task<std::optional<session::SessionInfo>> current_session(SessionStatePtr state);

}  // namespace korvane::commands
