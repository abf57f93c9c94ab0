// The live chat connection against the local platform's WebSocket: the handshake, frames to
// events, sending, the ends of a connection, and the session binding.
#include <deque>

#include "chat_fixture.hpp"
#include "chat_ws/connection.hpp"
#include "chat_ws/session_host.hpp"
#include "session/state.hpp"

namespace korvane::testing {
namespace {

using chat_ws::ListenEnd;
using chat_ws::ListenResult;
using json = nlohmann::json;

// Collects what the runtime thread emits; read from the test's thread.
class Events {
 public:
  void add(std::string_view event, std::string payload) {
    std::lock_guard lock(mutex_);
    list_.push_back({std::string(event), json::parse(payload)});
  }
  std::vector<std::pair<std::string, json>> named(const std::string& event) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, json>> out;
    for (const auto& e : list_)
      if (e.first == event) out.push_back(e);
    return out;
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : list_) out.push_back(e.first);
    return out;
  }
  bool wait_for(const std::string& event, std::size_t count = 1) {
    return eventually([&] { return named(event).size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> list_;
};

class TestPeer final : public chat_ws::Peer {
 public:
  Events events;
  chat_ws::ChatGateway gateway_state;
  std::mutex mutex;
  std::function<void()> end;

  void emit(std::string_view event, std::string payload) override { events.add(event, std::move(payload)); }
  chat_ws::ChatGateway& gateway() override { return gateway_state; }
  framework::Task<void> call_started(json frame, const chat_ws::ReadLoopState&) override {
    events.add("call-started", frame.dump());
    co_return;
  }
  void watch_session(std::function<void()> fn) override {
    std::lock_guard lock(mutex);
    end = std::move(fn);
  }
  void unwatch_session() override {
    std::lock_guard lock(mutex);
    end = nullptr;
  }
};

// One listen() run on the runtime, its outcome kept for the test's thread.
struct Listening {
  std::mutex mutex;
  std::optional<ListenResult> outcome;
  std::optional<ListenResult> result() {
    std::lock_guard lock(mutex);
    return outcome;
  }
};

framework::Task<void> listen_into(chat_ws::Peer& peer, std::string url, std::string cookie,
                                  std::shared_ptr<Listening> into) {
  framework::Task<ListenResult> listening = chat_ws::listen(peer, std::move(url), std::move(cookie));
  ListenResult outcome = co_await std::move(listening);
  std::lock_guard lock(into->mutex);
  into->outcome = std::move(outcome);
}

class ChatGatewayLive : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    if (IsSkipped()) return;
    platform().control("PATCH", "/settings", {{"chat", {{"autoReply", false}}}});
    platform().control("PUT", "/data/rooms",
                       json::parse(R"([{"_id":"r1","type":"group","name":"Maths","lastMessageAt":3,"unread":0}])"));
  }
  std::string cookie_of(const std::string& server, const std::string& login = kDemoLogin) {
    auto client = run(signed_in_client(server, login));
    EXPECT_TRUE(client.has_value());
    return client ? client->cookie_header().value_or("") : "";
  }
  std::shared_ptr<Listening> start(const std::string& server, const std::string& cookie) {
    auto listening = std::make_shared<Listening>();
    framework::spawn(listen_into(peer_, server, cookie, listening));
    return listening;
  }
  // Starts a connection and waits until it is up.
  std::shared_ptr<Listening> connected(const std::string& server) {
    auto listening = start(server, cookie_of(server));
    EXPECT_TRUE(peer_.events.wait_for("chat-rooms"));
    return listening;
  }
  std::optional<ListenResult> ended(const std::shared_ptr<Listening>& listening) {
    eventually([&] { return listening->result().has_value(); });
    return listening->result();
  }
  int open_connections() { return platform().control("GET", "/ws/connections")["open"].get<int>(); }
  TestPeer peer_;
};

TEST_F(ChatGatewayLive, ConnectsWithTheCookieAloneAndEmitsTheRooms) {
  auto listening = connected(platform().http_url() + "/portail/?x=1");
  EXPECT_EQ(peer_.events.named("chat-connection"), (std::vector<std::pair<std::string, json>>{{"chat-connection", true}}));
  json rooms = peer_.events.named("chat-rooms").at(0).second;
  EXPECT_EQ(rooms["event"], "rooms");
  EXPECT_TRUE(rooms["userId"].is_string());
  EXPECT_EQ(rooms["rooms"][0]["_id"], "r1");

  json handshake = platform().requests("/chat/ws").at(0);
  EXPECT_EQ(handshake["url"], "/chat/ws");
  EXPECT_TRUE(handshake["cookies"].contains("oneSessionId"));
  const json& headers = handshake["headers"];
  EXPECT_EQ(headers["upgrade"], "websocket");
  EXPECT_EQ(headers["sec-websocket-version"], "13");
  for (const char* absent : {"origin", "user-agent", "sec-websocket-protocol", "sec-websocket-extensions"})
    EXPECT_FALSE(headers.contains(absent)) << absent << ": " << headers.dump();
  EXPECT_EQ(open_connections(), 1);
  platform().control("POST", "/ws/close", {{"code", 1000}});
  EXPECT_TRUE(ended(listening).has_value());
}

TEST_F(ChatGatewayLive, FramesBecomeEventsAndSentMessagesComeBack) {
  auto listening = connected(platform().http_url());
  json frame = {{"action", "send"}, {"roomId", "r1"}, {"body", "Coucou é"}};
  ASSERT_TRUE(peer_.gateway_state.send(frame));
  ASSERT_TRUE(peer_.events.wait_for("chat-message"));
  json message = peer_.events.named("chat-message").at(0).second;
  EXPECT_EQ(message["body"], "Coucou é");
  EXPECT_EQ(message["roomId"], "r1");
  json frames = platform().control("GET", "/ws/frames");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["text"], R"({"action":"send","body":"Coucou é","roomId":"r1"})");

  platform().control("POST", "/ws/push", {{"frame", {{"event", "room-updated"}, {"roomId", "r1"}}}});
  platform().control("POST", "/ws/push", {{"text", "pas du JSON"}});
  platform().control("POST", "/ws/push", {{"frame", {{"event", "error"}, {"code", "messaging-excluded"}}}});
  platform().control("POST", "/chat/calls", {{"roomId", "r1"}, {"voiceOnly", true}});
  ASSERT_TRUE(peer_.events.wait_for("call-started"));
  EXPECT_EQ(peer_.events.named("chat-rooms-stale").at(0).second["roomId"], "r1");
  EXPECT_EQ(peer_.events.named("chat-error").at(0).second["code"], "messaging-excluded");
  EXPECT_EQ(open_connections(), 1);
  platform().control("POST", "/ws/close", {{"code", 1000}});
  EXPECT_TRUE(ended(listening).has_value());
}

TEST_F(ChatGatewayLive, AServerCloseEndsCleanlyAndDetaches) {
  auto listening = connected(platform().http_url());
  platform().control("POST", "/ws/close", {{"code", 1000}, {"reason", "maintenance"}});
  auto outcome = ended(listening);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, ListenResult(ListenEnd::ServerClosed));
  auto states = peer_.events.named("chat-connection");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].second, false);
  EXPECT_FALSE(peer_.gateway_state.send(json::object()));
}

TEST_F(ChatGatewayLive, ADroppedConnectionIsAReadError) {
  auto listening = connected(platform().http_url());
  platform().control("POST", "/ws/close", {{"terminate", true}});
  auto outcome = ended(listening);
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->has_value());
  EXPECT_FALSE(outcome->error().empty());
  EXPECT_EQ(peer_.events.named("chat-connection").back().second, false);
}

TEST_F(ChatGatewayLive, FailedHandshakesEmitNothing) {
  auto refused = ended(start(platform().http_url(), "oneSessionId=inconnue"));
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->has_value());
  EXPECT_FALSE(refused->error().empty());

  auto bad_text = ended(start(platform().http_url(), "oneSessionId=a\nb"));
  ASSERT_TRUE(bad_text.has_value());
  EXPECT_EQ(*bad_text, ListenResult(std::unexpected(std::string("failed to parse header value"))));

  auto unreachable = ended(start(FakePlatform::unreachable_url(), "oneSessionId=x"));
  ASSERT_TRUE(unreachable.has_value());
  EXPECT_FALSE(unreachable->has_value());

  auto scheme = ended(start("mailto:x@example.org", "oneSessionId=x"));
  EXPECT_EQ(*scheme, ListenResult(std::unexpected(std::string("schéma d'URL inattendu: mailto:x@example.org"))));
  EXPECT_TRUE(peer_.events.names().empty());
  EXPECT_FALSE(peer_.gateway_state.send(json::object()));
}

TEST_F(ChatGatewayLive, SecureConnectionTrustsTheConfiguredAuthority) {
  auto listening = connected(platform().https_url());
  EXPECT_EQ(platform().requests("/chat/ws").at(0)["scheme"], "https");
  platform().control("POST", "/ws/close", {{"code", 1000}});
  EXPECT_TRUE(ended(listening).has_value());
}

// Sign-out and a new sign-in end the open connection, so that a previous account's messages
// stop reaching the screen.
TEST_F(ChatGatewayLive, TheConnectionFollowsTheSession) {
  auto state = std::make_shared<session::SessionState>();
  auto gateway = std::make_shared<chat_ws::ChatGateway>();
  auto events = std::make_shared<Events>();
  auto session_for = [&](const std::string& login) {
    auto client = run(signed_in_client(platform().http_url(), login));
    EXPECT_TRUE(client.has_value());
    return session::Session{*client, ent_client::UserInfo{login}, platform().http_url()};
  };
  // The host and its loop live on after the test, like the application's.
  auto* host = new chat_ws::SessionHost(
      state, gateway, [events](std::string_view e, std::string p) { events->add(e, std::move(p)); },
      [](json, const chat_ws::ReadLoopState&) -> framework::Task<void> { co_return; });
  state->replace(session_for(kDemoLogin));
  framework::spawn(chat_ws::run_gateway(*host));
  ASSERT_TRUE(events->wait_for("chat-rooms"));

  state->replace(std::nullopt);
  ASSERT_TRUE(events->wait_for("chat-connection", 2));
  EXPECT_EQ(events->named("chat-connection").back().second, false);
  EXPECT_FALSE(gateway->send(json::object()));
  EXPECT_TRUE(eventually([&] { return open_connections() == 0; }));

  state->replace(session_for("lucas.bernard"));
  ASSERT_TRUE(events->wait_for("chat-rooms", 2));
  json clients = platform().control("GET", "/ws/connections")["clients"];
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0]["login"], "lucas.bernard");

  // A sign-in over a live session ends that session's connection too.
  state->replace(session_for(kDemoLogin));
  ASSERT_TRUE(events->wait_for("chat-rooms", 3));
  clients = platform().control("GET", "/ws/connections")["clients"];
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0]["login"], kDemoLogin);
  state->replace(std::nullopt);
  EXPECT_TRUE(eventually([&] { return open_connections() == 0; }));
}

}  // namespace
}  // namespace korvane::testing
