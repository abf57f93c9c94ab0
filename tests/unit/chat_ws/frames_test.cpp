// The gateway's pure parts: the WebSocket address, room labels and the read loop's dispatch.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chat_ws/frames.hpp"
#include "json/record.hpp"
#include "room_label_cases.hpp"

namespace korvane::chat_ws {
namespace {

using json = nlohmann::json;

TEST(WsUrl, SchemePathAndQuery) {
  struct Case {
    const char* server;
    const char* expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "ws://127.0.0.1:8080/chat/ws"},
      {"https://ent.example.org", "wss://ent.example.org/chat/ws"},
      {"https://ent.example.org:8443/portail/accueil?lang=fr", "wss://ent.example.org:8443/chat/ws"},
      {"https://ent.example.org:443/", "wss://ent.example.org/chat/ws"},
      {"http://eleve:secret@ent.example.org/x#haut", "ws://eleve:secret@ent.example.org/chat/ws#haut"},
      {"HTTPS://ENT.Example.ORG", "wss://ent.example.org/chat/ws"},
      // Any special scheme other than "http" goes secure.
      {"ws://ent.example.org/a", "wss://ent.example.org/chat/ws"},
      {"ftp://ent.example.org", "wss://ent.example.org/chat/ws"},
  };
  for (const Case& c : cases) {
    auto address = ws_url(c.server);
    ASSERT_TRUE(address.has_value()) << c.server << ": " << address.error();
    EXPECT_EQ(*address, c.expected) << c.server;
  }
}

TEST(WsUrl, Failures) {
  EXPECT_EQ(ws_url("mailto:vie-scolaire@example.org"),
            std::unexpected(std::string("schéma d'URL inattendu: mailto:vie-scolaire@example.org")));
  EXPECT_EQ(ws_url("file:///tmp/x"), std::unexpected(std::string("schéma d'URL inattendu: file:///tmp/x")));
  auto unparsable = ws_url("ent.example.org");
  ASSERT_FALSE(unparsable.has_value());
  EXPECT_FALSE(unparsable.error().empty());
}

TEST(SendFrame, KeysInByteOrderAndTextsAsGiven) {
  EXPECT_EQ(korvane::json::write_value(send_frame(" r1 ", "a\"b\né")), R"({"action":"send","body":"a\"b\né","roomId":" r1 "})");
}

TEST(RoomLabel, NameThenTitleThenConversation) {
  for (const auto& c : korvane::testing::room_label_cases())
    EXPECT_EQ(room_label(c.room), std::pair(std::string("r1"), c.label)) << c.what << ": " << c.room.dump();
  using Label = std::optional<std::pair<std::string, std::string>>;
  const std::pair<const char*, Label> cases[] = {
      {R"({"_id":"r1","name":5,"title":"T"})", std::pair{"r1", "T"}},
      {R"({"_id":"r1","title":false})", std::pair{"r1", "Conversation"}},
      {R"({"_id":7,"name":"Maths"})", std::nullopt},
      {R"({"name":"Maths"})", std::nullopt},
      {R"("r1")", std::nullopt},
  };
  for (const auto& [room, expected] : cases) EXPECT_EQ(room_label(json::parse(room)), expected) << room;
}

struct Emitted {
  std::string event;
  std::string payload;
  bool operator==(const Emitted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Emitted& e) { return out << e.event << " " << e.payload; }

class Dispatch : public ::testing::Test {
 protected:
  std::optional<json> feed(std::string_view text) {
    return dispatch_frame(text, state, [this](std::string_view event, std::string payload) {
      emitted.push_back({std::string(event), std::move(payload)});
    });
  }
  ReadLoopState state;
  std::vector<Emitted> emitted;
};

TEST_F(Dispatch, EventsAndPayloads) {
  struct Case {
    const char* frame;
    std::vector<Emitted> expected;
  };
  const Case cases[] = {
      // A message goes on as it came: every key (in byte order), nothing filled in, whatever it holds.
      {R"({"event":"message","message":{"seq":3,"roomId":"r1","_id":"m1","body":"Bonjour é","x":{"b":1,"a":[2]}}})",
       {{"chat-message", R"({"_id":"m1","body":"Bonjour é","roomId":"r1","seq":3,"x":{"a":[2],"b":1}})"}}},
      {R"({"event":"message","message":{"_id":"m1","roomId":"r1","seq":4,"senderId":null,"createdAt":1741593600123.5}})",
       {{"chat-message", R"({"_id":"m1","createdAt":1741593600123.5,"roomId":"r1","senderId":null,"seq":4})"}}},
      {R"({"event":"message","message":{"_id":"m1","roomId":"r1","seq":5,"createdAt":"2025-03-10T08:00:00Z"}})",
       {{"chat-message", R"({"_id":"m1","createdAt":"2025-03-10T08:00:00Z","roomId":"r1","seq":5})"}}},
      {R"({"event":"message","message":{"body":"sans identifiant","roomId":"r1"}})",
       {{"chat-message", R"({"body":"sans identifiant","roomId":"r1"})"}}},
      {R"({"event":"message","message":null})", {{"chat-message", "null"}}},
      {R"({"event":"message","message":[1,"x"]})", {{"chat-message", R"([1,"x"])"}}},
      {R"({"event":"message","message":"texte"})", {{"chat-message", R"("texte")"}}},
      // Without the key, nothing.
      {R"({"event":"message"})", {}},
      {R"({"z":1,"event":"room-updated","roomId":"r1"})", {{"chat-rooms-stale", R"({"event":"room-updated","roomId":"r1","z":1})"}}},
      {R"({"event":"room-deleted","roomId":"r1"})", {{"chat-rooms-stale", R"({"event":"room-deleted","roomId":"r1"})"}}},
      {R"({"roomId":"r1","event":"error","code":"messaging-excluded"})",
       {{"chat-error", R"({"code":"messaging-excluded","event":"error","roomId":"r1"})"}}},
      // Case-sensitive, exact names; anything else is dropped without a trace.
      {R"({"event":"Message","message":{}})", {}},
      {R"({"event":"typing","roomId":"r1"})", {}},
      {R"({"event":5})", {}},
      {R"({"message":{}})", {}},
      {R"([{"event":"message","message":{}}])", {}},
      {"pas du JSON", {}},
      {R"({"event":"message","message":{}} x)", {}},
  };
  for (const Case& c : cases) {
    emitted.clear();
    EXPECT_EQ(feed(c.frame), std::nullopt) << c.frame;
    EXPECT_EQ(emitted, c.expected) << c.frame;
  }
}

TEST_F(Dispatch, RoomsFrameSetsTheUserAndLabelsAndIsEmittedWhole) {
  feed(R"({"event":"rooms","userId":"u1","rooms":[{"_id":"a","name":"Maths"},{"_id":"b"},{"name":"x"},
           {"_id":"a","title":"Remplacée"}]})");
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "chat-rooms");
  EXPECT_EQ(json::parse(emitted[0].payload)["userId"], "u1");
  EXPECT_EQ(state.chat_user_id, "u1");
  // A later room with the same id wins; a room without a text id is left out.
  EXPECT_EQ(state.room_labels, (std::map<std::string, std::string>{{"a", "Remplacée"}, {"b", "Conversation"}}));

  // Without a text userId the user is forgotten; without an array of rooms the labels stay.
  feed(R"({"event":"rooms","userId":42,"rooms":"nope"})");
  EXPECT_EQ(state.chat_user_id, std::nullopt);
  EXPECT_EQ(state.room_labels.size(), 2u);
  EXPECT_EQ(emitted.size(), 2u);

  feed(R"({"event":"rooms","userId":"u2","rooms":[]})");
  EXPECT_EQ(state.chat_user_id, "u2");
  EXPECT_TRUE(state.room_labels.empty());
}

TEST_F(Dispatch, CallStartedIsHandedBackWithoutAnEvent) {
  auto frame = feed(R"({"event":"call-started","roomId":"r1","startedBy":"u2","voiceOnly":true})");
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ((*frame)["roomId"], "r1");
  EXPECT_TRUE(emitted.empty());
}

}  // namespace
}  // namespace korvane::chat_ws
