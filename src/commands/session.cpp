/*
 * Forwards each session command to the matching SessionState flow, awaits it and answers its
 * result unchanged. current_session only reads the state's memory and awaits nothing.
 */
#include "commands/session.hpp"

#include <utility>

namespace korvane::commands {

framework::Task<Result<session::SessionInfo>> login(LoginArgs args, SessionStatePtr state) {
  auto flow = state->login(std::move(args.server_url), std::move(args.email), std::move(args.password));
  co_return co_await std::move(flow);
}

framework::Task<Result<void>> logout(SessionStatePtr state) {
  auto flow = state->logout();
  co_return co_await std::move(flow);
}

framework::Task<std::optional<session::SessionInfo>> restore_session(SessionStatePtr state) {
  auto flow = state->restore();
  co_return co_await std::move(flow);
}

framework::Task<std::optional<session::SessionInfo>> current_session(SessionStatePtr state) {
  co_return state->current();
}

}  // namespace korvane::commands
