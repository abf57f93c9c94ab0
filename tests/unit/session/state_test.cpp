// SessionState without a platform: what the two readings give, empty and signed in.
#include "session/state.hpp"

#include <gtest/gtest.h>

#include "framework/runtime.hpp"
#include "json/record.hpp"

namespace korvane::session {
namespace {

ent_client::UserInfo profile() {
  ent_client::UserInfo user;
  user.userId = "u1";
  user.firstName = "Léa";
  user.extra = {{"structures", {"s1"}}};
  return user;
}

TEST(SessionStateTest, EmptyMeansNobodySignedIn) {
  SessionState state;
  EXPECT_EQ(state.current(), std::nullopt);
  auto client = state.client();
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error(), AppError::not_authenticated());
}

TEST(SessionStateTest, ReadingsCopyTheTypedAddressAndShareTheJar) {
  SessionState state;
  // Clients are made on the runtime, where their libsoup objects live.
  const bool shares_jar = framework::Runtime::get().block_on([](SessionState& s) -> framework::Task<bool> {
    auto client = ent_client::EntClient::create("HTTPS://Ent.Example.org");
    SoupCookieJar* jar = client->cookie_jar();
    s.replace(Session{std::move(*client), profile(), "HTTPS://Ent.Example.org"});
    co_return s.client()->cookie_jar() == jar;
  }(state));
  EXPECT_TRUE(shares_jar);

  auto info = state.current();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->server_url, "HTTPS://Ent.Example.org") << "the address as typed, never the parsed form";
  EXPECT_EQ(json::write(*info),
            R"({"server_url":"HTTPS://Ent.Example.org","user":{"userId":"u1","username":null,"firstName":"Léa",)"
            R"("lastName":null,"type":null,"structures":["s1"]}})");
  // A deep copy: changing it leaves the session as it was.
  info->user.extra["structures"][0] = "changed";
  EXPECT_EQ(state.current()->user.extra["structures"][0], "s1");

  state.replace(std::nullopt);
  EXPECT_EQ(state.current(), std::nullopt);
}

}  // namespace
}  // namespace korvane::session
