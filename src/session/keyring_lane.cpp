#include "session/keyring_lane.hpp"

#include <future>
#include <utility>

#include "framework/runtime.hpp"
#include "session/keyring.hpp"

namespace korvane::session {

namespace {

using StoredSession = Result<std::optional<PersistedSession>>;

framework::SerialWorker& lane() {
  static auto* worker = new framework::SerialWorker();  // lives as long as the process
  return *worker;
}

// The answer read ahead, not taken yet. Only the lane's jobs touch it, and they never overlap.
std::optional<StoredSession>& read_ahead() {
  static std::optional<StoredSession> answer;
  return answer;
}

}  // namespace

void read_persisted_ahead() {
  lane().run([] { read_ahead() = read_persisted(); });
}

framework::Task<StoredSession> read_persisted_in_turn() {
  auto read = framework::blocking_on(lane(), [] {
    if (auto& ahead = read_ahead()) return *std::exchange(ahead, std::nullopt);
    return read_persisted();
  });
  co_return co_await read;
}

void persist_in_turn(PersistedSession session) {
  lane().run([session = std::move(session)] {
    read_ahead().reset();
    (void)persist(session);
  });
}

framework::Task<Result<void>> clear_persisted_in_turn() {
  auto clear = framework::blocking_on(lane(), [] {
    read_ahead().reset();
    return clear_persisted();
  });
  co_return co_await clear;
}

void wait_for_keyring() {
  std::promise<void> done;
  lane().run([&done] { done.set_value(); });
  done.get_future().wait();
}

}  // namespace korvane::session
