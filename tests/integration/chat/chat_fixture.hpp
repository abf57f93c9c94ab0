// A signed-in client of the local platform for the chat suites, and a way to wait for what
// the runtime thread does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ent_client/client.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_test.hpp"

namespace korvane::testing {

inline framework::Task<Result<ent_client::EntClient>> signed_in_client(std::string server, std::string login) {
  auto client = ent_client::EntClient::create(server);
  if (!client) co_return std::unexpected(client.error());
  if (auto ok = co_await client->login(std::move(login), kDemoPassword); !ok) co_return std::unexpected(ok.error());
  co_return std::move(*client);
}

// Polls `done` until it holds or `limit` has passed.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace korvane::testing
