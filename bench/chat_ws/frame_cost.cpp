// The chat gateway's cost per incoming "message" frame: parsing the text, dispatching it by its
// event and writing the "chat-message" payload anew (sorted keys, compact). The yardstick is
// simdjson's parse of the same bytes into its document, the least a gateway must do to read a frame;
// nlohmann::json::parse, the parser the gateway itself uses, is measured beside it.
//
//   bench-chat-frame [google benchmark flags]                 times the three, side by side
//   bench-chat-frame --instructions=frame|simdjson|nlohmann N  runs one of them N times with callgrind's
//                                                             instrumentation switched on around the loop only
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstddef>
#include <string>

#include "chat_ws/frames.hpp"

#include "instruction_loop.hpp"

namespace korvane {
namespace {

// A message as the chat service sends it, keys in the service's own order.
const std::string kFrame =
    R"({"event":"message","message":{"_id":"65f1c0a2e4b0a1b2c3d4e5f6","roomId":"65f1bf00e4b0a1b2c3d4e000",)"
    R"("seq":1842,"senderId":"a3f9c2d1-7b4e-4c8a-9f1d-2e6b5a4c3d21","senderName":"Claire Roussel",)"
    R"("body":"Bonjour à tous, n'oubliez pas le devoir maison pour lundi : exercices 12 à 15 page 87.",)"
    R"("createdAt":1741593600123,"deletedAt":null}})";

std::size_t nlohmann_once() { return nlohmann::json::parse(kFrame).size(); }

// The frame as it would be read into a buffer with simdjson's padding; one parser, reused as simdjson means it.
std::size_t simdjson_once() {
  static const simdjson::padded_string padded(kFrame);
  static simdjson::dom::parser parser;
  simdjson::dom::object frame;
  return parser.parse(padded).get(frame) ? 0 : frame.size();
}

std::size_t frame_once(chat_ws::ReadLoopState& state) {
  std::size_t written = 0;
  const chat_ws::EmitFn emit = [&written](std::string_view, std::string payload) { written += payload.size(); };
  (void)chat_ws::dispatch_frame(kFrame, state, emit);
  return written;
}

void BM_SimdjsonParse(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(simdjson_once());
}

void BM_NlohmannParse(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(nlohmann_once());
}

void BM_GatewayFrame(benchmark::State& s) {
  chat_ws::ReadLoopState state;
  for (auto _ : s) benchmark::DoNotOptimize(frame_once(state));
}

BENCHMARK(BM_SimdjsonParse);
BENCHMARK(BM_NlohmannParse);
BENCHMARK(BM_GatewayFrame);

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  korvane::chat_ws::ReadLoopState state;
  return korvane::bench::instruction_loop_main(argc, argv, 1000, [&state](const std::string& mode) {
    if (mode == "simdjson") return korvane::simdjson_once();
    if (mode == "nlohmann") return korvane::nlohmann_once();
    return korvane::frame_once(state);
  });
}
