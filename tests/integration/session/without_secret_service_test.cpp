// A desktop without a Secret Service: sign-in still works for this run, and the next start
// finds nothing to restore. Runs only on the bus of bus-without-services.conf (see CMakeLists).
#include "commands/session.hpp"
#include "fixture.hpp"

namespace korvane::testing {
namespace {

using json = nlohmann::json;

class WithoutSecretService : public PlatformTest {
 protected:
  void SetUp() override {
    if (std::getenv("KORVANE_BUS_WITHOUT_SECRET_SERVICE") == nullptr)
      GTEST_SKIP()
          << "needs a session bus without any Secret Service (ctest runs it as integration_session_no_keyring)";
    PlatformTest::SetUp();
  }
};

TEST_F(WithoutSecretService, SignInSucceedsAndTheNextStartFindsNoSession) {
  auto failure = session::read_persisted();
  ASSERT_FALSE(failure.has_value()) << "a Secret Service answered on this bus";
  EXPECT_TRUE(failure.error().message().starts_with("Erreur de stockage sécurisé: ")) << failure.error().message();

  auto state = std::make_shared<session::SessionState>();
  const json args = {{"serverUrl", platform().http_url()}, {"email", kDemoLogin}, {"password", kDemoPassword}};
  auto answer = call(commands::login, "login", state, args);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(call(commands::current_session, "current_session", state), *answer);

  auto restarted = std::make_shared<session::SessionState>();
  EXPECT_EQ(call(commands::restore_session, "restore_session", restarted), "null");
  // Sign-out does not depend on the keyring either.
  EXPECT_EQ(call(commands::logout, "logout", state), "null");
  EXPECT_EQ(call(commands::current_session, "current_session", state), "null");
}

}  // namespace
}  // namespace korvane::testing
