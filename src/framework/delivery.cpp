#include "framework/delivery.hpp"

#include <iterator>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace korvane::framework {

bool PageMailbox::put(PageMessage message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
  return messages_.size() == 1;
}

std::vector<PageMessage> PageMailbox::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(messages_, {});
}

std::vector<PageMessage> PageMailbox::take(std::size_t most) {
  std::lock_guard lock(mutex_);
  if (messages_.size() <= most) return std::exchange(messages_, {});
  std::vector<PageMessage> taken(std::make_move_iterator(messages_.begin()),
                                 std::make_move_iterator(messages_.begin() + static_cast<std::ptrdiff_t>(most)));
  messages_.erase(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(most));
  return taken;
}

std::map<std::string, std::string> delivery_scripts(const std::vector<PageMessage>& messages,
                                                    const ListenerTable& listeners) {
  std::map<std::string, std::string> scripts;
  // Per window, the dispatch call of one event name around its payload.
  struct Call {
    std::string prefix, suffix;
  };
  // Every listener of the name, or only the one whose id is `only`.
  auto targets_of = [&](const std::string& event, std::uint64_t only) {
    std::map<std::string, Call> calls;
    auto it = listeners.find(event);
    if (it == listeners.end()) return calls;
    std::map<std::string, nlohmann::json> per_window;
    for (const auto& l : it->second) {
      if (only != 0 && l.id != only) continue;
      auto& list = per_window[l.window];
      if (list.is_null()) list = nlohmann::json::array();
      list.push_back({l.id, l.handler});
    }
    const std::string name = nlohmann::json(event).dump();
    for (const auto& [window, list] : per_window)
      calls[window] = {"k.__dispatch(" + name + ",", "," + list.dump() + ");"};
    return calls;
  };
  std::map<std::string, std::map<std::string, Call>, std::less<>> targets;
  auto script_of = [&](const std::string& window) -> std::string& {
    auto [it, fresh] = scripts.try_emplace(window);
    if (fresh) it->second = "if(window.__korvane){const k=window.__korvane;";
    return it->second;
  };
  for (const auto& m : messages) {
    if (!m.call.empty()) {
      // The envelope goes as its text, which the page parses as it parses an answer given at once.
      const auto text = nlohmann::json(m.payload_json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      script_of(m.window) += "k.__answer(" + nlohmann::json(m.call).dump() + "," + text + ");";
      continue;
    }
    if (m.event.empty()) {
      script_of(m.window) += "k.__callback(" + std::to_string(m.callback) + "," + m.payload_json + ");";
      continue;
    }
    // The listeners do not change during a delivery: each event name's targets are written once. An
    // event for one listener (a held one, for a listener that came later) is rare: written each time.
    std::map<std::string, Call> one;
    const std::map<std::string, Call>* calls = &one;
    if (m.listener != 0) {
      one = targets_of(m.event, m.listener);
    } else {
      auto cached = targets.find(m.event);
      if (cached == targets.end()) cached = targets.emplace(m.event, targets_of(m.event, 0)).first;
      calls = &cached->second;
    }
    for (const auto& [window, call] : *calls) script_of(window) += call.prefix + m.payload_json + call.suffix;
  }
  for (auto& [window, script] : scripts) script += "}";
  return scripts;
}

}  // namespace korvane::framework
