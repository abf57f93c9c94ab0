// Fixtures of the session integration tests: one local platform for the whole binary (its CA
// trusted through SSL_CERT_FILE before any client exists) and, for the keyring cases, the
// private Secret Service of tests/integration/with-session-bus.sh.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/runtime.hpp"
#include "session/keyring.hpp"
#include "session/keyring_lane.hpp"
#include "session/state.hpp"
#include "support/call.hpp"
#include "support/fake_platform.hpp"
#include "support/platform_test.hpp"

namespace korvane::testing {

// Tests that write the keyring run only on the private bus of with-session-bus.sh.
class KeyringTest : public PlatformTest {
 protected:
  void SetUp() override {
    if (std::getenv("KORVANE_PRIVATE_SESSION_BUS") == nullptr)
      GTEST_SKIP() << "needs the private keyring: run under tests/integration/with-session-bus.sh";
    PlatformTest::SetUp();
    if (IsSkipped()) return;
    session::wait_for_keyring();  // a sign-in's write of an earlier case lands before, not after
    auto cleared = session::clear_persisted();
    ASSERT_TRUE(cleared.has_value()) << cleared.error().message();
  }
  void TearDown() override {
    if (std::getenv("KORVANE_PRIVATE_SESSION_BUS") == nullptr) return;
    session::wait_for_keyring();
    (void)session::clear_persisted();
  }
  // The entry once every keyring operation asked for so far has ended.
  std::optional<session::PersistedSession> stored() {
    session::wait_for_keyring();
    auto entry = session::read_persisted();
    EXPECT_TRUE(entry.has_value()) << entry.error().message();
    return entry ? *entry : std::nullopt;
  }
};

}  // namespace korvane::testing
