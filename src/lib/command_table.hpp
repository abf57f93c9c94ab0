// The command handler: the program's named commands, where each runs (at once
// on the main thread, or as a task of its own on the runtime) and its body.
// A name that is not in the table is left to the framework, which refuses it.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "framework/app.hpp"
#include "framework/task.hpp"
#include "commands/args.hpp"
#include "commands/reply.hpp"

namespace korvane::lib {

using commands::Args;
using commands::Reply;

enum class Runs { MainThread, Task };

struct Command {
  std::string_view name;
  Runs runs;
  Reply (*main)(const framework::AppHandle&, const Args&) = nullptr;
  framework::Task<Reply> (*task)(framework::AppHandle, Args) = nullptr;
};

std::span<const Command> command_table();

// Installed as the framework's command handler.
bool handle_command(const framework::AppHandle& app, framework::Invocation& call);

}  // namespace korvane::lib
