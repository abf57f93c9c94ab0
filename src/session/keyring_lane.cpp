#include "session/keyring_lane.hpp"

#include <future>
#include <utility>

#include "framework/runtime.hpp"
#include "session/keyring.hpp"

namespace korvane::session {

namespace {

framework::SerialWorker& lane() {
  static auto* worker = new framework::SerialWorker();  // lives as long as the process
  return *worker;
}

}  // namespace

framework::Task<Result<std::optional<PersistedSession>>> read_persisted_in_turn() {
  auto read = framework::blocking_on(lane(), [] { return read_persisted(); });
  co_return co_await read;
}

void persist_in_turn(PersistedSession session) {
  lane().run([session = std::move(session)] { (void)persist(session); });
}

framework::Task<Result<void>> clear_persisted_in_turn() {
  auto clear = framework::blocking_on(lane(), [] { return clear_persisted(); });
  co_return co_await clear;
}

void wait_for_keyring() {
  std::promise<void> done;
  lane().run([&done] { done.set_value(); });
  done.get_future().wait();
}

}  // namespace korvane::session
