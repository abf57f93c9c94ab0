// libFuzzer target of the strict reader: any bytes must give a record or a message, never
// a crash; a record that reads must write text that reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ent_client/records.hpp"
#include "json/record.hpp"
#include "session/records.hpp"

namespace {

template <class T>
void check(std::string_view text) {
  auto first = korvane::json::read<T>(text);
  if (!first) {
    if (first.error().message.empty()) std::abort();
    return;
  }
  const std::string written = korvane::json::write(*first);
  auto second = korvane::json::read<T>(written);
  if (!second || korvane::json::write(*second) != written) std::abort();
  (void)korvane::json::write_pretty(*first);
  auto from_value = korvane::json::read_value<T>(nlohmann::json::parse(written));
  if (!from_value || korvane::json::write(*from_value) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace korvane;
  check<std::vector<ent_client::ChatRoom>>(text);
  check<std::vector<ent_client::ChatMessage>>(text);
  check<ent_client::CallTargets>(text);
  check<ent_client::TimelineResponse>(text);
  check<ent_client::UserInfo>(text);
  check<std::vector<ent_client::Course>>(text);
  check<std::vector<ent_client::Homework>>(text);
  check<ent_client::EntTheme>(text);
  check<session::PersistedSession>(text);
  check<nlohmann::json>(text);
  return 0;
}
