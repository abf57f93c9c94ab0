// Process control: exit with a status, or restart the program.
#pragma once

#include "framework/app.hpp"

namespace korvane::framework::plugins {

struct ExitArgs {
  int code = 0;
};
constexpr auto describe(json::Tag<ExitArgs>) {
  return json::record<ExitArgs>("ExitArgs", json::defaulted("code", &ExitArgs::code));
}

class Process final : public Plugin {
 public:
  std::string name() const override { return "process"; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  // Both answer first: the loop ends once the answer has gone.
  void operations(Registry& r) override {
    r.add("process.exit", [](const ExitArgs& a, const AppHandle& app) { app->exit(a.code); });
    r.add("process.restart", [](const AppHandle& app) { app->restart(); });
  }
};

}  // namespace korvane::framework::plugins
