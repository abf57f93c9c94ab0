// Calls a command body the way the page does: through a registry, with the arguments as
// the page would send them, and answers the JSON text of the answer or of the rejection.
#pragma once

#include <expected>
#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/registry.hpp"

namespace korvane::testing {

// The answer's JSON text, or the rejection's.
using Reply = std::expected<std::string, std::string>;

// Registers body under name, with state as the only managed state, and waits for its answer.
template <class F, class State>
Reply call(F body, const char* name, const std::shared_ptr<State>& state,
           nlohmann::json args = nlohmann::json::object()) {
  framework::Registry registry;
  registry.add(name, body);
  framework::ManagedState managed;
  managed.manage(state);
  auto envelope = std::make_shared<std::promise<std::string>>();
  framework::Call c{name, std::move(args), {}, framework::Responder([envelope](std::string e) {
                      envelope->set_value(std::move(e));
                    })};
  registry.run(framework::CallContext{nullptr, &managed}, std::move(c));
  const std::string text = envelope->get_future().get();
  // {"ok":<value>} or {"err":<value>}, the value's text kept byte for byte.
  if (text.starts_with("{\"ok\":")) return text.substr(6, text.size() - 7);
  return std::unexpected(text.substr(7, text.size() - 8));
}

}  // namespace korvane::testing
