/*
 * Builds the ok and err envelopes and passes each responder's first answer to its sink. Copies of
 * a Responder share one State, so only one answer among all of them, from any thread, reaches the
 * sink.
 */
#include "framework/responder.hpp"

#include <nlohmann/json.hpp>

namespace korvane::framework {

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::send(std::string envelope) const {
  // A default-built responder has no state and drops every answer. The exchange marks the call
  // answered before the sink runs, so a later answer is dropped.
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(envelope));
}

void Responder::resolve(std::string_view value_json) const { send("{\"ok\":" + std::string(value_json) + "}"); }
void Responder::reject(std::string_view error_json) const { send("{\"err\":" + std::string(error_json) + "}"); }
void Responder::reject_text(std::string_view message) const { reject(nlohmann::json(message).dump()); }
bool Responder::answered() const { return state_ && state_->answered.load(); }

}  // namespace korvane::framework
