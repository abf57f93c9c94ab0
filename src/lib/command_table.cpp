#include "lib/command_table.hpp"

#include <array>

#include "framework/runtime.hpp"

namespace korvane::lib {

namespace {

// Command bodies join this table as their modules land.
constexpr std::array<Command, 0> kCommands{};

void answer(const framework::Responder& responder, const Reply& reply) {
  if (reply)
    responder.resolve(*reply);
  else
    responder.reject(reply.error());
}

framework::Task<void> run_task(const Command* command, framework::AppHandle app, Args args,
                               framework::Responder responder) {
  Reply reply = co_await command->task(std::move(app), std::move(args));
  answer(responder, reply);
}

}  // namespace

std::span<const Command> command_table() { return kCommands; }

bool handle_command(const framework::AppHandle& app, framework::Invocation& call) {
  for (const Command& command : kCommands) {
    if (command.name != call.command) continue;
    Args args(command.name, std::move(call.args));
    if (command.runs == Runs::MainThread)
      answer(call.responder, command.main(app, args));
    else
      framework::spawn(run_task(&command, app, std::move(args), call.responder));
    return true;
  }
  return false;
}

}  // namespace korvane::lib
