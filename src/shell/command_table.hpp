// The program's named commands. Adding one is one line in register_commands:
//   r.add("chat_rooms", commands::chat_rooms);
// The body's signature decides where it runs and what it receives (framework/registry.hpp).
// A name that is not in the table is left to the framework, which refuses it.
#pragma once

#include "framework/registry.hpp"

namespace korvane::shell {

void register_commands(framework::Registry& r);

}  // namespace korvane::shell
