// Fixtures of the session integration tests: one local platform for the whole binary (its CA
// trusted through SSL_CERT_FILE before any client exists) and, for the keyring cases, the
// private Secret Service of tests/integration/with-session-bus.sh.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/args.hpp"
#include "commands/reply.hpp"
#include "framework/runtime.hpp"
#include "session/keyring.hpp"
#include "session/state.hpp"
#include "support/fake_platform.hpp"

namespace korvane::testing {

// The platform of this test binary, started on first use; null (and the reason) when it cannot run.
inline FakePlatform* shared_platform(std::string* why_not) {
  static std::string reason;
  static std::unique_ptr<FakePlatform> platform = [] {
    auto p = FakePlatform::start(&reason);
    if (p) setenv("SSL_CERT_FILE", p->ca_file().c_str(), 1);
    return p;
  }();
  *why_not = reason;
  return platform.get();
}

template <class T>
T run(framework::Task<T> task) {
  return framework::Runtime::get().block_on(std::move(task));
}

using CommandFn = framework::Task<commands::Reply> (*)(std::shared_ptr<session::SessionState>, commands::Args);

// Calls a command body as the command table does, with `args` as the page would send them.
inline commands::Reply call(CommandFn body, const char* name, const std::shared_ptr<session::SessionState>& state,
                            nlohmann::json args = nlohmann::json::object()) {
  return run(body(state, commands::Args(name, std::move(args))));
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    platform_ = shared_platform(&why);
    if (!platform_) GTEST_SKIP() << why;
    platform_->reset();
  }
  FakePlatform& platform() { return *platform_; }

 private:
  FakePlatform* platform_ = nullptr;
};

// Tests that write the keyring run only on the private bus of with-session-bus.sh.
class KeyringTest : public PlatformTest {
 protected:
  void SetUp() override {
    if (std::getenv("KORVANE_PRIVATE_SESSION_BUS") == nullptr)
      GTEST_SKIP() << "needs the private keyring: run under tests/integration/with-session-bus.sh";
    PlatformTest::SetUp();
    if (IsSkipped()) return;
    auto cleared = session::clear_persisted();
    ASSERT_TRUE(cleared.has_value()) << cleared.error().message();
  }
  void TearDown() override {
    if (std::getenv("KORVANE_PRIVATE_SESSION_BUS") != nullptr) (void)session::clear_persisted();
  }
  std::optional<session::PersistedSession> stored() {
    auto entry = session::read_persisted();
    EXPECT_TRUE(entry.has_value()) << entry.error().message();
    return entry ? *entry : std::nullopt;
  }
};

}  // namespace korvane::testing
