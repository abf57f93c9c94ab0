// libFuzzer target of the settings file reader: any text gives a record or a message, never a
// crash or a long stall; a record that reads must be written as text that reads back as the
// same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/yaml_reader.hpp"
#include "config/yaml_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane::config;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = yaml::read_establishment_config(text);
  if (!config) {
    if (config.error().empty()) std::abort();
    return 0;
  }
  auto written = yaml::write_establishment_config(*config);
  if (!written) return 0;  // an address that is not UTF-8 cannot be written, by design
  auto again = yaml::read_establishment_config(*written);
  if (!again || *again != *config) std::abort();
  return 0;
}
