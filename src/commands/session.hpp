// The four session commands: `login`, `logout`, `restore_session` and `current_session`.
// Each reads its arguments, runs its flow on the shared SessionState and answers JSON text:
// a SessionInfo, null, or the AppError's French message as the rejection. They need nothing
// of the application but its session state, so the command table hands them just that.
#pragma once

#include <memory>

#include "commands/args.hpp"
#include "commands/reply.hpp"
#include "framework/task.hpp"
#include "session/state.hpp"

namespace korvane::commands {

using SessionStatePtr = std::shared_ptr<session::SessionState>;

// Arguments `serverUrl`, `email`, `password` (texts); answers a SessionInfo.
framework::Task<Reply> login(SessionStatePtr state, Args args);
// Answers null; rejects with "Aucune session active" when nobody is signed in.
framework::Task<Reply> logout(SessionStatePtr state, Args args);
// Answers a SessionInfo or null; never rejects.
framework::Task<Reply> restore_session(SessionStatePtr state, Args args);
// The session in memory: a SessionInfo or null; no request, no keyring.
framework::Task<Reply> current_session(SessionStatePtr state, Args args);

}  // namespace korvane::commands
