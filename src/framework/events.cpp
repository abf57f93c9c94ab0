// Events from native code to the pages: each page keeps its own callbacks; the
// framework keeps, per event name, which window's page listens with which handler.
// Events, callbacks and late answers go through one mailbox, so that each page receives what
// came since its last evaluation in one evaluation, in order (delivery.hpp).
#include <optional>

#include "framework/app.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

std::uint64_t App::listen(std::string event, std::string window, std::uint64_t handler) {
  std::uint64_t id = next_listener_++;
  listeners_[event].push_back({id, std::move(window), handler});
  std::optional<std::string> held;
  {
    std::lock_guard lock(held_mutex_);
    if (auto it = held_.find(event); it != held_.end()) held = it->second.payload_json;
  }
  // Delivered like any event, to this listener alone, after the answer that gives the page its id.
  if (held) post(PageMessage{.event = std::move(event), .payload_json = std::move(*held), .listener = id});
  return id;
}

std::uint64_t App::hold(std::string event, std::string payload_json) {
  std::uint64_t ticket;
  {
    std::lock_guard lock(held_mutex_);
    ticket = next_ticket_++;
    held_.insert_or_assign(event, Held{ticket, payload_json});
  }
  emit(std::move(event), std::move(payload_json));
  return ticket;
}

void App::release(const std::string& event, std::uint64_t ticket) {
  std::lock_guard lock(held_mutex_);
  if (auto it = held_.find(event); it != held_.end() && it->second.ticket == ticket) held_.erase(it);
}

void App::unlisten(const std::string& event, std::uint64_t id) {
  auto it = listeners_.find(event);
  if (it != listeners_.end()) std::erase_if(it->second, [&](const EventListener& l) { return l.id == id; });
}

void App::forget_listeners(const std::string& window) {
  for (auto& [event, list] : listeners_)
    std::erase_if(list, [&](const EventListener& l) { return l.window == window; });
}

void App::emit(std::string event, std::string payload_json) {
  post(PageMessage{.event = std::move(event), .payload_json = std::move(payload_json)});
}

void App::call_back(const Invoker& page, std::uint64_t callback, std::string payload_json) {
  post(PageMessage{
      .window = page.window, .callback = callback, .payload_json = std::move(payload_json), .page = page.page});
}

void App::answer(const Invoker& page, std::string call, std::string envelope_json) {
  post(PageMessage{
      .window = page.window, .payload_json = std::move(envelope_json), .page = page.page, .call = std::move(call)});
}

void App::post(PageMessage message) {
  if (mailbox_.put(std::move(message))) post_to_main([self = shared_from_this()] { self->deliver(); });
}

void App::deliver() {
  // One delivery at a time, of at most kDeliveryMost messages: while the pages run one, what comes meanwhile waits in
  // the mailbox for the next, so that a burst neither stacks evaluations in front of the page's own input nor hands
  // it one evaluation long enough to be felt.
  constexpr std::size_t kDeliveryMost = 1000;
  while (delivering_ == 0) {
    auto messages = mailbox_.take(kDeliveryMost);
    if (messages.empty()) return;
    // A callback or an answer belongs to the page that asked for it: a page loaded since has calls of its own.
    std::erase_if(messages,
                  [this](const PageMessage& m) { return m.event.empty() && !window_showing(Invoker{m.window, m.page}); });
    for (const auto& [label, script] : delivery_scripts(messages, listeners_)) {
      Window* w = window(label);
      if (!w) continue;
      ++delivering_;
      w->eval(script, [self = shared_from_this()] {
        if (--self->delivering_ == 0) self->deliver();
      });
    }
  }
}

}  // namespace korvane::framework
