#include "session/keyring_lane.hpp"

#include <future>
#include <memory>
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

void drop_persisted_in_turn() {
  lane().run([] { (void)clear_persisted(); });
}

namespace {

// Ready once every operation queued before it has ended.
std::future<void> queued_so_far() {
  // Shared with the job: a wait given up on leaves it to end on its own.
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  lane().run([done] { done->set_value(); });
  return ended;
}

}  // namespace

void wait_for_keyring() { queued_so_far().wait(); }

bool wait_for_keyring(std::chrono::milliseconds limit) {
  return queued_so_far().wait_for(limit) == std::future_status::ready;
}

}  // namespace korvane::session
