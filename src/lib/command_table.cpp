/*
 * Dispatches the program's named commands: handle_command finds the invocation's name in the
 * constant table, answers a main-thread body before returning, and spawns a task body as a
 * coroutine that answers once its reply arrives. Every table entry fills exactly one of main and
 * task, the one matching its Runs value. The main-thread wrappers read their record argument and
 * refuse on failure before calling the command, and answer_json turns the command's Result into a
 * Reply.
 */
#include "lib/command_table.hpp"

#include "commands/dashboard.hpp"
#include "commands/session.hpp"
#include "commands/settings.hpp"
#include "commands/theme.hpp"
#include "framework/runtime.hpp"

namespace korvane::lib {

namespace {

// A failed result becomes the refusal of its error; a successful void result answers the JSON text
// null, and any other value is returned as the reply.
template <class T>
Reply answer_json(const Result<T>& result) {
  if (!result) return commands::refuse(result.error());
  if constexpr (std::is_void_v<T>)
    return "null";
  else
    return *result;
}

Reply get_establishment_config(const framework::AppHandle&, const Args&) {
  return answer_json(commands::get_establishment_config());
}

Reply save_establishment_config(const framework::AppHandle&, const Args& args) {
  // The record is read from the "config" argument; a read failure is refused before anything is
  // saved.
  auto config = args.record<config::EstablishmentConfig>("config", commands::read_config_arg);
  if (!config) return commands::refuse(config.error());
  return answer_json(commands::save_establishment_config(*config));
}

Reply get_preferences(const framework::AppHandle&, const Args&) { return answer_json(commands::get_preferences()); }

Reply save_preferences(const framework::AppHandle&, const Args& args) {
  auto preferences = args.record<config::UserPreferences>("preferences", commands::read_preferences_arg);
  if (!preferences) return commands::refuse(preferences.error());
  return answer_json(commands::save_preferences(*preferences));
}

framework::Task<Reply> get_dashboard(framework::AppHandle app, Args args) {
  // Each task wrapper hands the application's session state and the moved arguments to the command
  // body.
  return commands::get_dashboard(app->state<session::SessionState>(), std::move(args));
}

// The session commands need only the session state of the application.
framework::Task<Reply> restore_session(framework::AppHandle app, Args args) {
  return commands::restore_session(app->state<session::SessionState>(), std::move(args));
}

framework::Task<Reply> current_session(framework::AppHandle app, Args args) {
  return commands::current_session(app->state<session::SessionState>(), std::move(args));
}

framework::Task<Reply> login(framework::AppHandle app, Args args) {
  return commands::login(app->state<session::SessionState>(), std::move(args));
}

framework::Task<Reply> logout(framework::AppHandle app, Args args) {
  return commands::logout(app->state<session::SessionState>(), std::move(args));
}

// The command table, in the order of the command surface. Bodies join it as
// their modules land; a name that is not here answers the framework's not-found text.
constexpr Command kCommands[] = {
    {"get_establishment_config", Runs::MainThread, &get_establishment_config, nullptr},
    {"save_establishment_config", Runs::MainThread, &save_establishment_config, nullptr},
    {"get_preferences", Runs::MainThread, &get_preferences, nullptr},
    {"save_preferences", Runs::MainThread, &save_preferences, nullptr},
    {"restore_session", Runs::Task, nullptr, &restore_session},
    {"current_session", Runs::Task, nullptr, &current_session},
    {"login", Runs::Task, nullptr, &login},
    {"logout", Runs::Task, nullptr, &logout},
    {"get_dashboard", Runs::Task, nullptr, &get_dashboard},
    {"get_ent_theme", Runs::Task, nullptr, &commands::get_ent_theme},
};

void answer(const framework::Responder& responder, const Reply& reply) {
  if (reply)
    responder.resolve(*reply);
  else
    responder.reject(reply.error());
}

// Takes the handle, arguments and responder by value, so they live in the coroutine frame while it
// is suspended after handle_command has returned.
framework::Task<void> run_task(const Command* command, framework::AppHandle app, Args args,
                               framework::Responder responder) {
  // Named first: g++ 12 destroys temporaries inside a co_await expression twice.
  framework::Task<Reply> body = command->task(std::move(app), std::move(args));
  Reply reply = co_await std::move(body);
  answer(responder, reply);
}

}  // namespace

std::span<const Command> command_table() { return kCommands; }

// Scans the table in order and takes the first entry whose name matches; the arguments are moved
// out of the call only then, so an unmatched call returns false with them untouched.
bool handle_command(const framework::AppHandle& app, framework::Invocation& call) {
  for (const Command& command : kCommands) {
    if (command.name != call.command) continue;
    Args args(command.name, std::move(call.args));
    // A main-thread body is answered before returning; a task body answers later, from run_task.
    if (command.runs == Runs::MainThread)
      answer(call.responder, command.main(app, args));
    else
      framework::spawn(run_task(&command, app, std::move(args), call.responder));
    return true;
  }
  return false;
}

}  // namespace korvane::lib
