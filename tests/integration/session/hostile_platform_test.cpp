// A platform that misbehaves on purpose: silence ends as a network error once the I/O time-out
// has passed (lowered to one second here), and an answer larger than the body limit fails as
// unreadable without being read to its end.
#include <chrono>
#include <thread>

#include "ent_client/client.hpp"
#include "ent_client/http_settings.hpp"
#include "ent_client/transport.hpp"
#include "fixture.hpp"

namespace korvane::testing {
namespace {

using ent_client::EntClient;
using json = nlohmann::json;

class HostilePlatform : public PlatformTest {
 protected:
  void SetUp() override {
    ent_client::set_io_timeout(std::chrono::seconds(1));
    PlatformTest::SetUp();
  }
  void TearDown() override { ent_client::set_io_timeout(ent_client::kIoTimeout); }
  void override_path(const std::string& path, json spec) {
    spec["path"] = path;
    platform().control("POST", "/overrides", spec);
  }
};

framework::Task<Result<ent_client::UserInfo>> profile(std::string server) {
  auto client = EntClient::create(server);
  if (!client) co_return std::unexpected(client.error());
  co_return co_await client->userinfo();
}

framework::Task<Result<void>> sign_in(std::string server) {
  auto client = EntClient::create(server);
  if (!client) co_return std::unexpected(client.error());
  co_return co_await client->login(kDemoLogin, kDemoPassword);
}

framework::Task<ent_client::EntTheme> theme(std::string server) {
  auto client = EntClient::create(server);
  if (!client) co_return ent_client::EntTheme{};
  co_return co_await client->theme();
}

framework::Task<bool> sign_out(std::string server) {
  auto client = EntClient::create(server);
  if (client) co_await client->logout();
  co_return true;
}

void expect_network(const AppError& error) {
  EXPECT_EQ(error.kind(), AppError::Kind::Network) << error.message();
  EXPECT_TRUE(error.message().starts_with("Erreur réseau: ")) << error.message();
}

TEST_F(HostilePlatform, SilenceEndsEveryRequestAsANetworkError) {
  // Never a status line; then a head whose body never comes.
  for (const json& silence : {json{{"hang", true}}, json{{"stream", {{"head", "{"}, {"announce", 100}}}}}) {
    SCOPED_TRACE(silence.dump());
    platform().reset();
    override_path("/auth/oauth2/userinfo", silence);
    override_path("/auth/login", silence);
    override_path("/auth/logout", silence);
    override_path("/skin", silence);
    const std::string server = platform().http_url();

    auto user = run(profile(server));
    ASSERT_FALSE(user.has_value());
    expect_network(user.error());
    if (!silence.contains("stream")) {
      // Sign-in never reads a body, so only the silent head holds it.
      auto signed_in = run(sign_in(server));
      ASSERT_FALSE(signed_in.has_value());
      expect_network(signed_in.error());
    }
    EXPECT_TRUE(run(sign_out(server)));
    EXPECT_FALSE(run(theme(server)).skin.has_value());
  }
}

// A profile of `pad` bytes of padding, valid JSON whatever its size, so that only the limit can
// refuse it.
json padded_profile(std::size_t pad, bool chunked) {
  return {{"stream",
           {{"head", R"({"userId":"u1","username":"x","firstName":null,"lastName":null,"type":null,"pad":")"},
            {"repeat", "x"},
            {"times", pad},
            {"tail", R"("})"},
            {"chunked", chunked}}}};
}

TEST_F(HostilePlatform, ABodyAboveSixteenMebibytesFailsWithoutBeingReadToItsEnd) {
  constexpr std::size_t kFrame = 84;  // the profile's bytes around the padding
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "announced");
    platform().reset();
    override_path("/auth/oauth2/userinfo", padded_profile(64 * 1024 * 1024, chunked));
    auto user = run(profile(platform().http_url()));
    ASSERT_FALSE(user.has_value());
    expect_network(user.error());
    EXPECT_NE(user.error().message().find("larger than 16777216 bytes"), std::string::npos);
    // The platform learns of the closed connection a moment after the client gave up.
    json asked;
    for (int tries = 0; tries < 100; ++tries) {
      asked = platform().requests("/auth/oauth2/userinfo");
      if (asked.size() != 1u || !asked[0]["abandoned"].is_null()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["abandoned"], true) << "the client read the whole answer";

    // The limit itself is allowed; one byte more is not.
    platform().reset();
    override_path("/auth/oauth2/userinfo", padded_profile(ent_client::kMaxBodySize - kFrame, chunked));
    auto at_limit = run(profile(platform().http_url()));
    EXPECT_TRUE(at_limit.has_value()) << at_limit.error().message();
    platform().reset();
    override_path("/auth/oauth2/userinfo", padded_profile(ent_client::kMaxBodySize - kFrame + 1, chunked));
    EXPECT_FALSE(run(profile(platform().http_url())).has_value());
  }
}

}  // namespace
}  // namespace korvane::testing
