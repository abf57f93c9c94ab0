// The read loop of one connection: its frames reach the page in order until the connection ends, and the end of
// the session it was opened for goes ahead of the frames still queued, which were that session's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_ws/connection.hpp"
#include "framework/runtime.hpp"

namespace korvane::chat_ws {
namespace {

class RecordingPeer final : public Peer {
 public:
  std::vector<std::string> events;
  void emit(std::string_view event, std::string payload_json) override {
    events.push_back(std::string(event) + " " + payload_json);
  }
  ChatGateway& gateway() override { return gateway_; }
  framework::Task<void> call_started(nlohmann::json, const ReadLoopState&) override { co_return; }
  void watch_session(std::function<void()>) override {}
  void unwatch_session() override {}

 private:
  ChatGateway gateway_;
};

Incoming message(const char* body) {
  return {Incoming::Kind::Text, std::string(R"({"event":"message","message":{"body":")") + body + "\"}}"};
}

TEST(ReadLoop, FramesReachThePageUntilTheEndAndNoneAfterTheSessionsEnd) {
  {
    auto [sender, inbox] = Inbox::make();
    RecordingPeer peer;
    sender.push(message("un"));
    sender.push(message("deux"));
    sender.push({Incoming::Kind::Closed, ""});
    EXPECT_EQ(framework::Runtime::get().block_on(read_loop(inbox, peer)), ListenEnd::ServerClosed);
    EXPECT_EQ(peer.events,
              (std::vector<std::string>{R"(chat-message {"body":"un"})", R"(chat-message {"body":"deux"})"}));
  }
  {
    // Frames read while the loop was busy (announcing a call), then the user signs out.
    auto [sender, inbox] = Inbox::make();
    RecordingPeer peer;
    sender.push(message("de Léa"));
    sender.push({Incoming::Kind::Text, R"({"event":"rooms","userId":"u-lea","rooms":[]})"});
    end_for_session(sender);
    EXPECT_EQ(framework::Runtime::get().block_on(read_loop(inbox, peer)), ListenEnd::SessionChanged);
    EXPECT_EQ(peer.events, std::vector<std::string>{}) << "nothing of the session that ended";
  }
}

}  // namespace
}  // namespace korvane::chat_ws
