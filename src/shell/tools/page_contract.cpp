// Build-time tool: writes the page's contract with the native side, frontend/src/native/types.ts, from what
// the program declares: every operation of the registry (the commands, the framework's operations, the
// plugins') with its argument record and its answer, every event of the catalogue with its payload, and the
// preferences' defaults. The page's command layer is typed by it, so a changed answer fails the front end's
// type check.
//
// The build never writes into the checkout: it checks that the committed file is the one this tool writes,
// and fails when it is stale. Refreshing it is asked for by hand:
//   korvane-page-contract --check <types.ts> <stamp>   what the build runs
//   korvane-page-contract --write <types.ts>           cmake --build build --target page-contract

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "config/preferences.hpp"
#include "events/catalogue.hpp"
#include "framework/builder.hpp"
#include "json/record.hpp"
#include "json/typescript.hpp"
#include "shell/run.hpp"

namespace {

using namespace korvane;

constexpr const char* kHeader =
    "// The page's contract with the native side: the records its operations take and answer, the operations\n"
    "// themselves, the events with their payloads, and the preferences' defaults.\n"
    "// Written from the native declarations by src/shell/tools/page_contract.cpp; the build fails while this file\n"
    "// differs from what they declare. Change them, then refresh it with\n"
    "//   cmake --build build --target page-contract\n";

std::string contract() {
  framework::Builder builder;
  shell::configure(builder);

  json::TypeScript ts;
  std::string commands = "\n// Every operation the page can call, by name: what it takes and what it answers.\nexport interface Commands {\n";
  for (const auto& [name, entry] : builder.registry().entries()) {
    const framework::PageShape shape = entry.page_shape(ts);
    commands += "  " + json::detail::ts_property(name) + ": { args: " + shape.args + "; result: " + shape.result + " };\n";
  }
  commands += "}\n";

  std::string events = "\n// Every event the native side sends, by name: its payload.\nexport interface Events {\n";
  std::apply([&](const auto&... event) {
    ((events += "  " + json::detail::ts_property(event.name) + ": " +
                ts.type_of<typename std::remove_cvref_t<decltype(event)>::payload>() + ";\n"),
     ...);
  }, events::all);
  events += "}\n";

  ts.type_of<config::UserPreferences>();
  ts.append(commands);
  ts.append(events);
  ts.append("\n// What the preferences are until the user changes them.\nexport const DEFAULT_PREFERENCES: UserPreferences = " +
            json::write_pretty(config::UserPreferences{}) + ";\n");
  return kHeader + ts.text();
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

bool write_file(const char* path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "korvane-page-contract: cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
  const bool write = argc == 3 && std::strcmp(argv[1], "--write") == 0;
  if (!check && !write) {
    std::fprintf(stderr, "usage: korvane-page-contract --check <types.ts> <stamp> | --write <types.ts>\n");
    return 2;
  }
  const std::string text = contract();
  if (write) return read_file(argv[2]) == text || write_file(argv[2], text) ? 0 : 1;
  if (read_file(argv[2]) != text) {
    std::fprintf(stderr,
                 "korvane-page-contract: %s is not what the native side declares; refresh it with\n"
                 "  cmake --build <build folder> --target page-contract\n",
                 argv[2]);
    return 1;
  }
  return write_file(argv[3], "") ? 0 : 1;
}
