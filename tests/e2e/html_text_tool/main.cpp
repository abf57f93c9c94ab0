// Reads a JSON array of HTML texts on stdin and writes the array of their native readings (poller::html_to_text)
// on stdout, in the same order.
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "poller/html_text.hpp"

int main() {
  std::ostringstream source;
  source << std::cin.rdbuf();
  nlohmann::json inputs;
  try {
    inputs = nlohmann::json::parse(source.str());
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "korvane-html-text-tool: the input is not JSON: " << e.what() << '\n';
    return 2;
  }
  if (!inputs.is_array()) {
    std::cerr << "korvane-html-text-tool: the input is not an array of strings\n";
    return 2;
  }
  auto texts = nlohmann::json::array();
  for (const auto& html : inputs) {
    if (!html.is_string()) {
      std::cerr << "korvane-html-text-tool: item " << texts.size() << " is not a string\n";
      return 2;
    }
    texts.push_back(korvane::poller::html_to_text(html.get_ref<const std::string&>()));
  }
  // Strict: a reading that is not valid UTF-8 is a fault of the reading, reported with the input that gave it.
  try {
    std::cout << texts.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) << '\n';
  } catch (const nlohmann::json::exception&) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      try {
        (void)texts[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
      } catch (const nlohmann::json::exception& e) {
        std::cerr << "korvane-html-text-tool: the reading of " << inputs[i].dump() << " is not UTF-8: " << e.what()
                  << '\n';
      }
    }
    return 1;
  }
  return std::cout.good() ? 0 : 1;
}
