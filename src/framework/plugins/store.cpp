#include "framework/plugins/store.hpp"

#include <glib.h>

#include <fstream>

namespace korvane::framework::plugins {

std::expected<void, std::string> Store::initialize(App& app) {
  dir_ = std::filesystem::path(g_get_user_data_dir()) / app.context().identifier / "store";
  return {};
}

std::filesystem::path Store::file_of(const std::string& path) const {
  // Only a plain file name: a store path never leaves the store folder.
  std::filesystem::path name = std::filesystem::path(path).filename();
  if (name.empty() || name == "." || name == "..") name = "store.json";
  return dir_ / name;
}

nlohmann::json& Store::load(const std::string& path) {
  auto it = stores_.find(path);
  if (it != stores_.end()) return it->second;
  nlohmann::json data = nlohmann::json::object();
  std::ifstream in(file_of(path));
  if (in) {
    auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (parsed.is_object()) data = std::move(parsed);
  }
  return stores_[path] = std::move(data);
}

bool Store::handle(App&, const std::string& op, const nlohmann::json& args, const Responder& r) {
  std::string path = args.value("path", "store.json");
  std::string key = args.contains("key") && args["key"].is_string() ? args["key"].get<std::string>() : "";
  if (op == "load" || op == "get_store") {
    load(path);
    r.resolve(nlohmann::json(path).dump());
  } else if (op == "set") {
    load(path)[key] = args.value("value", nlohmann::json());
    r.resolve("null");
  } else if (op == "get") {
    auto& data = load(path);
    r.resolve(data.contains(key) ? data[key].dump() : "null");
  } else if (op == "has") {
    r.resolve(load(path).contains(key) ? "true" : "false");
  } else if (op == "delete") {
    r.resolve(load(path).erase(key) ? "true" : "false");
  } else if (op == "clear" || op == "reset") {
    load(path) = nlohmann::json::object();
    r.resolve("null");
  } else if (op == "keys" || op == "values" || op == "entries") {
    nlohmann::json out = nlohmann::json::array();
    for (auto& [k, v] : load(path).items()) {
      if (op == "keys") out.push_back(k);
      if (op == "values") out.push_back(v);
      if (op == "entries") out.push_back({k, v});
    }
    r.resolve(out.dump());
  } else if (op == "length") {
    r.resolve(std::to_string(load(path).size()));
  } else if (op == "reload") {
    stores_.erase(path);
    load(path);
    r.resolve("null");
  } else if (op == "save") {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    std::ofstream out(file_of(path), std::ios::trunc);
    out << load(path).dump();
    if (!out)
      r.reject_text("cannot write the store " + path);
    else
      r.resolve("null");
  } else {
    return false;
  }
  return true;
}

}  // namespace korvane::framework::plugins
