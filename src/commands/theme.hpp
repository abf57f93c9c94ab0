// get_ent_theme: the skin and colours of any platform address, with a client of
// its own and no session; always answers a theme.
#pragma once

#include "commands/args.hpp"
#include "commands/reply.hpp"
#include "ent_client/records.hpp"
#include "framework/app_handle.hpp"
#include "framework/task.hpp"

namespace korvane::commands {

framework::Task<ent_client::EntTheme> ent_theme(std::string server_url);
framework::Task<Reply> get_ent_theme(framework::AppHandle app, Args args);

}  // namespace korvane::commands
