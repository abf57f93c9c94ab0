/*
 * Checks join_url against a table. Trailing slashes on the server are dropped, a query already in
 * the server is kept, and the room is percent-encoded byte by byte, while "-", "~", "_" and "."
 * are left as they are.
 */
#include "ent_client/join_url.hpp"

#include <gtest/gtest.h>

namespace korvane::ent_client {
namespace {

TEST(JoinUrl, TrailingSlashesGoAndTheRoomIsEncoded) {
  const struct {
    const char* server;
    const char* room;
    const char* expected;
  } cases[] = {
      {"https://ent.example.org//", "salle 1", "https://ent.example.org/chat?call=salle%201"},
      {"https://ent.example.org", "a/b-é~_.", "https://ent.example.org/chat?call=a%2Fb-%C3%A9~_."},
      {"https://ent.example.org/portail?x=1", "r", "https://ent.example.org/portail?x=1/chat?call=r"},
      {"", "", "/chat?call="},
  };
  for (const auto& c : cases) EXPECT_EQ(join_url(c.server, c.room), c.expected) << c.server;
}

}  // namespace
}  // namespace korvane::ent_client
