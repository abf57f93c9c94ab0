// A chat connection's peer for tests: it records the events, keeps the gateway, and lets a
// test run one listen() on the runtime and read its outcome from the test's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat_fixture.hpp"
#include "chat_ws/connection.hpp"
#include "chat_ws/gateway.hpp"
#include "framework/runtime.hpp"

namespace korvane::testing {

using chat_ws::ListenResult;
using json = nlohmann::json;

// Collects what the runtime thread emits; read from the test's thread.
class Events {
 public:
  void add(std::string_view event, std::string payload) {
    std::lock_guard lock(mutex_);
    list_.push_back({std::string(event), json::parse(payload)});
  }
  std::vector<std::pair<std::string, json>> named(const std::string& event) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, json>> out;
    for (const auto& e : list_)
      if (e.first == event) out.push_back(e);
    return out;
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : list_) out.push_back(e.first);
    return out;
  }
  bool wait_for(const std::string& event, std::size_t count = 1) {
    return eventually([&] { return named(event).size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> list_;
};

class TestPeer final : public chat_ws::Peer {
 public:
  Events events;
  chat_ws::ChatGateway gateway_state;
  std::mutex mutex;
  std::function<void()> end;

  void emit(std::string_view event, std::string payload) override { events.add(event, std::move(payload)); }
  chat_ws::ChatGateway& gateway() override { return gateway_state; }
  framework::Task<void> call_started(json frame, const chat_ws::ReadLoopState&) override {
    events.add("call-started", frame.dump());
    co_return;
  }
  void watch_session(std::function<void()> fn) override {
    std::lock_guard lock(mutex);
    end = std::move(fn);
  }
  void unwatch_session() override {
    // A runtime kept busy as the connection ends: frames pile up behind the writer meanwhile.
    std::this_thread::sleep_for(busy_at_end);
    std::lock_guard lock(mutex);
    end = nullptr;
  }
  std::chrono::milliseconds busy_at_end{0};
};

// One listen() run on the runtime, its outcome kept for the test's thread.
struct Listening {
  std::mutex mutex;
  std::optional<ListenResult> outcome;
  std::optional<ListenResult> result() {
    std::lock_guard lock(mutex);
    return outcome;
  }
};

inline framework::Task<void> listen_into(chat_ws::Peer& peer, std::string url, std::string cookie,
                                  std::shared_ptr<Listening> into) {
  framework::Task<ListenResult> listening = chat_ws::listen(peer, std::move(url), std::move(cookie));
  ListenResult outcome = co_await std::move(listening);
  std::lock_guard lock(into->mutex);
  into->outcome = std::move(outcome);
}

}  // namespace korvane::testing
