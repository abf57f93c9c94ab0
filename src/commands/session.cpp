#include "commands/session.hpp"

#include <utility>

#include "json/record.hpp"

namespace korvane::commands {

framework::Task<Reply> login(SessionStatePtr state, Args args) {
  // Read in the table's order; the first bad argument stops the call before any request.
  auto server_url = args.text("serverUrl");
  if (!server_url) co_return refuse(server_url.error());
  auto email = args.text("email");
  if (!email) co_return refuse(email.error());
  auto password = args.text("password");
  if (!password) co_return refuse(password.error());

  auto info = co_await state->login(std::move(*server_url), std::move(*email), std::move(*password));
  if (!info) co_return refuse(info.error());
  co_return json::write(*info);
}

framework::Task<Reply> logout(SessionStatePtr state, Args) {
  auto done = co_await state->logout();
  if (!done) co_return refuse(done.error());
  co_return std::string("null");
}

framework::Task<Reply> restore_session(SessionStatePtr state, Args) {
  co_return json::write(co_await state->restore());
}

framework::Task<Reply> current_session(SessionStatePtr state, Args) { co_return json::write(state->current()); }

}  // namespace korvane::commands
