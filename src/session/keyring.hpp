// The keyring copy of the session: one Secret Service item of the default collection, found by
// its attributes "service" = "korvane-desktop" and "username" = "session", whose secret is the
// JSON text of a PersistedSession. These calls block until the credential store answers:
// run them on a worker (co_await framework::blocking(...)), never on the runtime or main thread.
#pragma once

#include <libsecret/secret.h>

#include <optional>

#include "error/app_error.hpp"
#include "session/records.hpp"

namespace korvane::session {

inline constexpr const char* kKeyringService = "korvane-desktop";
inline constexpr const char* kKeyringUser = "session";

// The entry's schema: items are matched on the two attributes alone, not on a schema name.
const SecretSchema* keyring_schema();

// Creates or replaces the entry. `SecureStorage` with the credential store's text on failure.
Result<void> persist(const PersistedSession& session);

// The stored session; nothing when there is no entry or its secret does not read as a
// PersistedSession (the entry is then left alone). `SecureStorage` when the store fails or the
// secret is not UTF-8 text.
Result<std::optional<PersistedSession>> read_persisted();

// Deletes the entry; a missing entry is success.
Result<void> clear_persisted();

}  // namespace korvane::session
