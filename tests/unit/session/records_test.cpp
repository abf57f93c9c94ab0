// The session records: the keyring copy read back leniently in key order and extra keys,
// strictly in everything else; the session as the front end sees it.
#include "session/records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace korvane::session {
namespace {

// Each case pairs input text with what it should give: the record written back out, or "error: "
// and the reader's message with its line and column.
TEST(PersistedSessionTest, ReadsBack) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // Keys may come in any order and unknown ones such as "v" are dropped, with server_url always
  // written first; the address keeps its case as typed; a two-element array is read by position,
  // server_url then cookie; a missing, repeated or null field, a one-element array, non-JSON text
  // and a bare string are refused.
  const std::vector<Case> cases = {
      {R"({"server_url":"https://ent.example/","cookie":"a=1; b=2"})",
       R"({"server_url":"https://ent.example/","cookie":"a=1; b=2"})"},
      {R"({"cookie":"a=1","v":2,"server_url":"HTTPS://Ent.example"})",
       R"({"server_url":"HTTPS://Ent.example","cookie":"a=1"})"},
      {R"(["https://e","c=1"])", R"({"server_url":"https://e","cookie":"c=1"})"},
      {R"({"server_url":"https://e"})", "error: missing field `cookie` at line 1 column 26"},
      {R"({"server_url":"a","cookie":"c","cookie":"d"})", "error: duplicate field `cookie` at line 1 column 39"},
      {R"({"server_url":"a","cookie":null})", "error: invalid type: null, expected a string at line 1 column 31"},
      {R"(["https://e"])",
       "error: invalid length 1, expected struct PersistedSession with 2 elements at line 1 column 13"},
      {"not json", "error: expected ident at line 1 column 2"},
      {"<html>", "error: expected value at line 1 column 1"},
      {R"("text")", R"(error: invalid type: string "text", expected struct PersistedSession at line 1 column 6)"},
  };
  for (const Case& c : cases) {
    auto read_back = json::read<PersistedSession>(c.text);
    // Streaming c.text after the check names the case that failed.
    EXPECT_EQ(read_back ? json::write(*read_back) : "error: " + read_back.error().message, c.expected) << c.text;
  }
}

TEST(PersistedSessionTest, RoundTripKeepsCharactersThatNeedEscapes) {
  // The address holds quotes, a backslash and a two-byte UTF-8 character; the cookie holds quotes,
  // a tab and the control byte 0x01.
  const PersistedSession session{"https://ent.example/\"q\"\\path?x=\xC3\xA9", "a=\"1\"; b=\t\x01"};
  const std::string text = json::write(session);
  EXPECT_EQ(
      text,
      "{\"server_url\":\"https://ent.example/\\\"q\\\"\\\\path?x=\xC3\xA9\",\"cookie\":\"a=\\\"1\\\"; b=\\t\\u0001\"}");
  EXPECT_EQ(json::read<PersistedSession>(text), session);
}

TEST(SessionInfoTest, WritesTheAddressThenTheWholeProfile) {
  SessionInfo info;
  info.server_url = "https://Ent.example/";
  // The profile is read with unknown keys zeta then alpha; the write gives userId, username,
  // firstName, lastName and type first, the absent ones as null, then the extra keys in name
  // order, alpha before zeta.
  info.user = *json::read<ent_client::UserInfo>(R"({"userId":"u","zeta":1,"alpha":[2],"firstName":"Élise"})");
  EXPECT_EQ(json::write(info),
            R"({"server_url":"https://Ent.example/","user":{"userId":"u","username":null,"firstName":"Élise",)"
            R"("lastName":null,"type":null,"alpha":[2],"zeta":1}})");
}

}  // namespace
}  // namespace korvane::session
