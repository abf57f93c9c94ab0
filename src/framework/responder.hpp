// Answers one call of the page exactly once, from any thread. Where the answer
// goes is the sink's business: the page bridge hands it to WebKit on the main
// thread, tests collect it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvane::framework {

class Responder {
 public:
  // Receives the envelope {"ok": value} or {"err": value} as JSON text.
  using Sink = std::function<void(std::string envelope)>;

  Responder() = default;
  explicit Responder(Sink sink);

  // value_json and error_json are JSON texts; only the first answer counts.
  void resolve(std::string_view value_json) const;
  void reject(std::string_view error_json) const;
  // Rejects with message as one JSON string.
  void reject_text(std::string_view message) const;
  bool answered() const;

 private:
  void send(std::string envelope) const;
  struct State {
    std::atomic<bool> answered{false};
    Sink sink;
  };
  std::shared_ptr<State> state_;
};

}  // namespace korvane::framework
