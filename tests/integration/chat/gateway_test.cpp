// The live chat connection against the local platform's WebSocket: the handshake, frames to
// events, sending, the ends of a connection, and the session binding.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "chat_fixture.hpp"
#include "chat_peer.hpp"
#include "chat_ws/connection.hpp"
#include "chat_ws/loop.hpp"
#include "chat_ws/session_host.hpp"
#include "ent_client/transport.hpp"
#include "session/state.hpp"

namespace korvane::testing {
namespace {

using chat_ws::ListenEnd;
using chat_ws::ListenResult;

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

// A room list of a megabyte (a school's rooms with their members) comes through whole, and the
// connection stays up.
TEST_F(ChatGatewayLive, AMegabyteRoomListComesThrough) {
  json rooms = json::array();
  for (std::size_t i = 0, size = 0; size < (std::size_t{1} << 20); ++i) {
    json members = json::array();
    for (int m = 0; m < 40; ++m) members.push_back(fmt::format("{:08x}-6c2d-4a9e-93f1-{:012x}", i, m));
    json room = {{"_id", fmt::format("room-{}", i)}, {"type", "group"}, {"name", fmt::format("Classe {}", i)},
                 {"lastMessageAt", i}, {"unread", 0}, {"participants", std::move(members)}};
    size += room.dump().size() + 1;
    rooms.push_back(std::move(room));
  }
  platform().control("PUT", "/data/rooms", rooms);
  auto listening = connected(platform().http_url());
  auto received = peer_.events.named("chat-rooms");
  const auto outcome = listening->result();
  ASSERT_EQ(received.size(), 1u) << "failed: " << (outcome && !*outcome ? outcome->error() : "no");
  EXPECT_EQ(received[0].second["rooms"], rooms);
  EXPECT_EQ(open_connections(), 1);
  EXPECT_FALSE(listening->result().has_value());
  platform().control("POST", "/ws/close", {{"code", 1000}});
  EXPECT_EQ(ended(listening), ListenResult(ListenEnd::ServerClosed));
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

// The server's closing frame makes a server close even when the socket is reset before our
// answer is read: the closing line, then the 3 s pause, whatever the pause had grown to.
TEST_F(ChatGatewayLive, AClosingFrameThenAResetIsAServerClose) {
  auto listening = connected(platform().http_url());
  platform().control("POST", "/ws/close", {{"code", 1000}, {"reset", true}});
  auto outcome = ended(listening);
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(outcome->has_value()) << outcome->error();
  EXPECT_EQ(**outcome, ListenEnd::ServerClosed);
}

// The gateway's own loop on the real clock: one server close leaves the pause at 6 s, so a
// second one that counted as a failure would wait 6 s instead of 3.
class RecordingHost final : public chat_ws::Host {
 public:
  RecordingHost(std::string server, std::string cookie) : credentials_{std::move(server), std::move(cookie)} {}
  std::optional<chat_ws::Credentials> credentials() override {
    if (stopped) return std::nullopt;
    return credentials_;
  }
  framework::Task<ListenResult> listen(chat_ws::Credentials credentials) override {
    {
      std::lock_guard lock(mutex);
      attempts.push_back(std::chrono::steady_clock::now());
    }
    return chat_ws::listen(peer, std::move(credentials.server_url), std::move(credentials.cookie));
  }
  void log(std::string_view text) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(text);
  }
  std::size_t attempt_count() {
    std::lock_guard lock(mutex);
    return attempts.size();
  }

  TestPeer peer;
  std::atomic<bool> stopped = false;
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> attempts;
  std::vector<std::string> lines;

 private:
  chat_ws::Credentials credentials_;
};

TEST_F(ChatGatewayLive, AfterAClosingFrameThenAResetTheLoopPausesThreeSeconds) {
  // Left running after the test, like the application's own loop, without a session.
  auto* host = new RecordingHost(platform().http_url(), cookie_of(platform().http_url()));
  framework::spawn(chat_ws::run_gateway(*host));
  ASSERT_TRUE(host->peer.events.wait_for("chat-rooms"));
  platform().control("POST", "/ws/close", {{"code", 1000}, {"reset", true}});
  ASSERT_TRUE(host->peer.events.wait_for("chat-rooms", 2));
  const auto second_close = std::chrono::steady_clock::now();
  platform().control("POST", "/ws/close", {{"code", 1000}, {"reset", true}});
  ASSERT_TRUE(eventually([&] { return host->attempt_count() >= 3; }));
  ASSERT_TRUE(host->peer.events.wait_for("chat-rooms", 3));
  host->stopped = true;
  platform().control("POST", "/ws/close", {{"code", 1000}});

  std::lock_guard lock(host->mutex);
  const auto pause = std::chrono::duration<double>(host->attempts[2] - second_close).count();
  EXPECT_GT(pause, 2.9);
  EXPECT_LT(pause, 5.0);
  ASSERT_GE(host->lines.size(), 2u);
  EXPECT_EQ(host->lines[0], "connexion fermée par le serveur, reconnexion");
  EXPECT_EQ(host->lines[1], "connexion fermée par le serveur, reconnexion");
}

// Frames as large as the platform's answers pass; a larger one is a failure of the connection,
// logged as one, not a server close.
TEST_F(ChatGatewayLive, AFrameAboveTheLimitFailsTheConnection) {
  // Left running after the test, like the application's own loop, without a session.
  auto* host = new RecordingHost(platform().http_url(), cookie_of(platform().http_url()));
  framework::spawn(chat_ws::run_gateway(*host));
  ASSERT_TRUE(host->peer.events.wait_for("chat-rooms"));
  const auto count = [&](const std::string& event) { return std::ranges::count(host->peer.events.names(), event); };
  const json frame = {{"event", "room-updated"}, {"roomId", "r1"}};
  platform().control("POST", "/ws/push", {{"frame", frame}, {"padTo", ent_client::kMaxBodySize}});
  ASSERT_TRUE(eventually([&] { return count("chat-rooms-stale") == 1; }));
  platform().control("POST", "/ws/push", {{"frame", frame}, {"padTo", ent_client::kMaxBodySize + 1}});
  ASSERT_TRUE(eventually([&] { return count("chat-connection") == 2; }));
  host->stopped = true;
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(host->mutex);
    return !host->lines.empty();
  }));
  std::lock_guard lock(host->mutex);
  EXPECT_THAT(host->lines[0], ::testing::HasSubstr("larger than configured max-incoming-payload-size"));
  EXPECT_EQ(count("chat-rooms-stale"), 1);
  EXPECT_EQ(host->peer.events.named("chat-connection").back().second, false);
}

struct Receipts {
  std::mutex mutex;
  std::map<int, bool> handed;
  std::size_t answered() {
    std::lock_guard lock(mutex);
    return handed.size();
  }
};

framework::Task<void> note_receipt(std::shared_ptr<Receipts> receipts, int id, chat_ws::Receipt receipt) {
  framework::Task<bool> handing = receipt.handed();
  const bool handed = co_await std::move(handing);
  std::lock_guard lock(receipts->mutex);
  receipts->handed[id] = handed;
}

// Frames sent while the server drops the connection: each is either answered as sent and
// reached the server, or answered as not sent. The server stops sending but reads on, so that
// what left before the client saw the drop does arrive; the frames queued while the ending
// connection holds the runtime never leave.
TEST_F(ChatGatewayLive, AroundADropEveryFrameAnsweredSentReachedTheServer) {
  peer_.busy_at_end = std::chrono::milliseconds(50);
  auto listening = connected(platform().http_url());
  auto receipts = std::make_shared<Receipts>();
  std::future<void> drop;
  int queued = 0, refused_at_once = 0;
  for (int i = 0; i < 20000 && refused_at_once < 20; ++i) {
    if (i == 100)
      drop = std::async(std::launch::async, [this] { platform().control("POST", "/ws/close", {{"end", true}}); });
    auto receipt = peer_.gateway_state.send({{"action", "send"}, {"body", std::to_string(i)}, {"roomId", "r1"}});
    if (!receipt) {
      ++refused_at_once;
      continue;
    }
    ++queued;
    framework::spawn(note_receipt(receipts, i, std::move(*receipt)));
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  drop.get();
  ASSERT_TRUE(ended(listening).has_value());
  ASSERT_TRUE(eventually([&] { return receipts->answered() == static_cast<std::size_t>(queued); }));

  std::set<std::string> received;
  for (const auto& frame : platform().control("GET", "/ws/frames"))
    received.insert(json::parse(frame["text"].get<std::string>())["body"].get<std::string>());
  std::lock_guard lock(receipts->mutex);
  int sent = 0;
  for (const auto& [id, handed] : receipts->handed) {
    if (!handed) continue;
    ++sent;
    EXPECT_TRUE(received.contains(std::to_string(id))) << "frame " << id << " was answered sent but never arrived";
  }
  EXPECT_GE(sent, 100);
  EXPECT_LT(sent, queued);
  EXPECT_GT(refused_at_once, 0);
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
    return session::Session{*client, ent_client::UserInfo{.userId = login}, platform().http_url()};
  };
  // The host and its loop live on after the test, like the application's.
  auto* host = new chat_ws::SessionHost(
      state, gateway, [events](std::string_view e, std::string p) { events->add(e, std::move(p)); },
      [](json, const chat_ws::ReadLoopState&, session::Account) -> framework::Task<void> { co_return; });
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

// A connection cut without a close (a laptop's sleep, a changed network) is found out by its
// silence and replaced, while one that answers the pings is kept however quiet the chat is. The
// gateway runs with a ping every second and a limit of three seconds, the program's 30 and 75
// scaled down.
TEST_F(ChatGatewayLive, ASilentConnectionIsReplacedAndAnAnsweringOneKept) {
  auto state = std::make_shared<session::SessionState>();
  auto events = std::make_shared<Events>();
  auto client = run(signed_in_client(platform().http_url(), kDemoLogin));
  ASSERT_TRUE(client.has_value());
  // The host and its loop live on after the test, like the application's.
  auto* host = new chat_ws::SessionHost(
      state, std::make_shared<chat_ws::ChatGateway>(),
      [events](std::string_view e, std::string p) { events->add(e, std::move(p)); },
      [](json, const chat_ws::ReadLoopState&, session::Account) -> framework::Task<void> { co_return; },
      chat_ws::KeepAlive{std::chrono::seconds(1), std::chrono::seconds(3)});
  state->replace(session::Session{*client, ent_client::UserInfo{.userId = kDemoLogin}, platform().http_url()});
  framework::spawn(chat_ws::run_gateway(*host));
  ASSERT_TRUE(events->wait_for("chat-rooms"));
  const int first = platform().control("GET", "/ws/connections")["clients"][0]["id"];

  platform().control("POST", "/ws/close", {{"silent", true}});
  ASSERT_TRUE(eventually([&] { return events->named("chat-rooms").size() == 2; }, std::chrono::seconds(30)))
      << "a new connection within the limit and the pause after a failure";
  EXPECT_EQ(events->named("chat-connection"),
            (std::vector<std::pair<std::string, json>>{
                {"chat-connection", true}, {"chat-connection", false}, {"chat-connection", true}}));
  json clients = platform().control("GET", "/ws/connections")["clients"];
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_NE(clients[0]["id"], first);

  // Three limits without a frame from the platform: the pings are answered, the connection stays.
  std::this_thread::sleep_for(std::chrono::seconds(9));
  EXPECT_EQ(events->named("chat-connection").size(), 3u);
  clients = platform().control("GET", "/ws/connections")["clients"];
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_GE(clients[0]["pings"].get<int>(), 6);
  state->replace(std::nullopt);
  EXPECT_TRUE(eventually([&] { return open_connections() == 0; }));
}

}  // namespace
}  // namespace korvane::testing
