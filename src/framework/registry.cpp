/*
 * Builds the rejection texts of the call path and runs a named entry, turning anything its body
 * throws into a rejection. For example, failure_text("store.save", "disk full") gives "command
 * store.save failed: disk full".
 */
#include "framework/registry.hpp"

#include <fmt/format.h>

namespace korvane::framework {

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string missing_argument_text(std::string_view command, std::string_view key) {
  return invalid_argument_text(command, key, fmt::format("command {} missing required key {}", command, key));
}

std::string failure_text(std::string_view name, std::string_view what) {
  return fmt::format("command {} failed: {}", name, what);
}

const Entry* Registry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

bool Registry::run(const CallContext& context, Call call) const {
  const Entry* entry = find(call.name);
  if (!entry) return false;
  // These are copied before call is moved into the body, so a throw can still be answered and
  // named.
  const Responder responder = call.responder;
  const std::string name = call.name;
  try {
    entry->run(context, std::move(call));
  } catch (const std::exception& e) {
    responder.reject_text(failure_text(name, e.what()));
  } catch (...) {
    responder.reject_text(failure_text(name, "unknown exception"));
  }
  return true;
}

}  // namespace korvane::framework
