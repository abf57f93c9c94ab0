// The keyring copy as the session flows reach it: every operation goes through one lane of
// blocking work, so operations end in the order they were asked for. A sign-in does not wait
// for its write, and a sign-out or a restore asked for afterwards still finds it done; the
// program's end waits for it too, a few seconds at most (wait_for_keyring with a limit).
#pragma once

#include <chrono>
#include <optional>

#include "error/app_error.hpp"
#include "framework/task.hpp"
#include "session/records.hpp"

namespace korvane::session {

// read_persisted through the lane.
framework::Task<Result<std::optional<PersistedSession>>> read_persisted_in_turn();
// persist through the lane, without waiting: a failure is dropped, as the sign-in drops it.
void persist_in_turn(PersistedSession session);
// clear_persisted through the lane.
framework::Task<Result<void>> clear_persisted_in_turn();
// clear_persisted through the lane, without waiting: a failure is dropped.
void drop_persisted_in_turn();

// Blocks until every operation queued so far has ended. Never call it from a lane job.
void wait_for_keyring();
// The same wait, given up after `limit`: whether they all ended in time. The program waits so
// at its end, so that a sign-in's write answered just before a quit is not lost with it.
bool wait_for_keyring(std::chrono::milliseconds limit);

}  // namespace korvane::session
