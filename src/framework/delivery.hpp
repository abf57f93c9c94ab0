// What the native side hands to the pages: events for every listener of their name, calls of one page callback
// (the channel of a long operation), and the answers of calls that came after their message's handler. They are
// gathered from any thread in the order they were handed over and delivered on the main thread all at once, one
// script per page: a burst of a thousand chat frames costs each page one evaluation, not a thousand, and the page
// still sees them one by one, in order.
//
//   if (mailbox.put(message)) post_to_main(deliver);     // the first message schedules the one delivery
//   for (auto& [window, script] : delivery_scripts(mailbox.take(most), listeners)) ...evaluate script in window
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::framework {

struct EventListener {
  std::uint64_t id;
  std::string window;
  std::uint64_t handler;
};

// Page listeners by event name, in the order they were registered.
using ListenerTable = std::map<std::string, std::vector<EventListener>, std::less<>>;

struct PageMessage {
  std::string event{};   // an event's name; empty for a callback
  std::string window{};  // a callback's window
  std::uint64_t callback = 0;
  std::string payload_json{};  // compact JSON text
  std::uint64_t page = 0;      // a callback's page of its window (Window::page)
  std::uint64_t listener = 0;  // an event for that one listener (its id) instead of every listener of its name
  std::string call{};          // a call's id: the message is that call's answer, its envelope as payload_json
};

class PageMailbox {
 public:
  // Any thread. True when the box was empty: the caller schedules a delivery, which takes whatever has come by then.
  bool put(PageMessage message);
  std::vector<PageMessage> take_all();
  // The oldest `most` messages, in order; the rest stay for the next delivery.
  std::vector<PageMessage> take(std::size_t most);

 private:
  std::mutex mutex_;
  std::vector<PageMessage> messages_;
};

// The script of each window that has something to receive, its messages in their order.
std::map<std::string, std::string> delivery_scripts(const std::vector<PageMessage>& messages,
                                                    const ListenerTable& listeners);

}  // namespace korvane::framework
