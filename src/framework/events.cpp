// Events from native code to the pages: each page keeps its own callbacks; the
// framework keeps, per event name, which window's page listens with which handler.
#include "framework/app.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

std::uint64_t App::listen(std::string event, std::string window, std::uint64_t handler) {
  std::uint64_t id = next_listener_++;
  listeners_[std::move(event)].push_back({id, std::move(window), handler});
  return id;
}

void App::unlisten(const std::string& event, std::uint64_t id) {
  auto it = listeners_.find(event);
  if (it != listeners_.end()) std::erase_if(it->second, [&](const Listener& l) { return l.id == id; });
}

void App::forget_listeners(const std::string& window) {
  for (auto& [event, list] : listeners_) std::erase_if(list, [&](const Listener& l) { return l.window == window; });
}

void App::emit(std::string event, std::string payload_json) {
  auto self = shared_from_this();
  post_to_main([self, event = std::move(event), payload = std::move(payload_json)] {
    auto it = self->listeners_.find(event);
    if (it == self->listeners_.end()) return;
    std::map<std::string, nlohmann::json> per_window;
    for (const auto& l : it->second) {
      auto& targets = per_window[l.window];
      if (targets.is_null()) targets = nlohmann::json::array();
      targets.push_back({l.id, l.handler});
    }
    for (const auto& [label, targets] : per_window) {
      Window* w = self->window(label);
      if (!w) continue;
      w->eval("window.__korvane && window.__korvane.__dispatch(" + nlohmann::json(event).dump() + "," + payload + "," +
              targets.dump() + ");");
    }
  });
}

void App::call_back(std::string window, std::uint64_t callback, std::string payload_json) {
  auto self = shared_from_this();
  post_to_main([self, window = std::move(window), callback, payload = std::move(payload_json)] {
    if (Window* w = self->window(window))
      w->eval("window.__korvane && window.__korvane.__callback(" + std::to_string(callback) + "," + payload + ");");
  });
}

}  // namespace korvane::framework
