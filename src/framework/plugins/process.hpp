// Process control: exit with a status, or restart the program.
#pragma once

#include "framework/app.hpp"

namespace korvane::framework::plugins {

class Process final : public Plugin {
 public:
  std::string name() const override { return "process"; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  bool handle(App& app, const std::string& operation, const nlohmann::json& args, const Responder& r) override {
    if (operation == "exit") {
      int code = args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
      r.resolve("null");
      app.exit(code);
      return true;
    }
    if (operation == "restart") {
      r.resolve("null");
      app.restart();
      return true;
    }
    return false;
  }
};

}  // namespace korvane::framework::plugins
