/*
 * Serves the page's store operations on JSON objects, each store named by a path that file_of
 * reduces to one file name in dir_, which initialize sets. load reads a store on first use and
 * caches it in stores_, keyed by the path as given. Every operation then works on that cached
 * object, and within this file only store.save writes it back. store.reload re-reads the file and
 * drops any changes not yet saved.
 */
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
  // For example, "../x.json" becomes x.json, while "", ".", ".." and "sub/" (whose file name is
  // empty) all fall back to store.json.
  if (name.empty() || name == "." || name == "..") name = "store.json";
  return dir_ / name;
}

nlohmann::json& Store::load(const std::string& path) {
  auto it = stores_.find(path);
  if (it != stores_.end()) return it->second;
  nlohmann::json data = nlohmann::json::object();
  std::ifstream in(file_of(path));
  if (in) {
    // The JSON is parsed without exceptions, so a missing file, unreadable JSON or a top-level
    // value other than an object all leave the store an empty object.
    auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (parsed.is_object()) data = std::move(parsed);
  }
  // Entries of a std::map keep their address, so the returned reference stays valid until
  // store.reload erases that path.
  return stores_[path] = std::move(data);
}

namespace {

// Every store operation names its store; the ones on one entry name its key too.
struct StoreArgs {
  std::string path = "store.json";
  // An absent key defaults to the empty string, which store.set then writes as a real key.
  std::string key;
  nlohmann::json value;
};
constexpr auto describe(json::Tag<StoreArgs>) {
  return json::record<StoreArgs>("StoreArgs", json::defaulted("path", &StoreArgs::path),
                                 json::defaulted("key", &StoreArgs::key), json::defaulted("value", &StoreArgs::value));
}

}  // namespace

void Store::operations(Registry& r) {
  using json = nlohmann::json;
  auto named = [this](const StoreArgs& a) {
    load(a.path);
    return a.path;
  };
  r.add("store.load", named);
  r.add("store.get_store", named);
  r.add("store.set", [this](const StoreArgs& a) { load(a.path)[a.key] = a.value; });
  r.add("store.get", [this](const StoreArgs& a) {
    const json& data = load(a.path);
    return data.contains(a.key) ? data[a.key] : json();
  });
  r.add("store.has", [this](const StoreArgs& a) { return load(a.path).contains(a.key); });
  r.add("store.delete", [this](const StoreArgs& a) { return load(a.path).erase(a.key) > 0; });
  // Both names empty only the cached store; the file keeps its contents until store.save.
  auto clear = [this](const StoreArgs& a) { load(a.path) = json::object(); };
  r.add("store.clear", clear);
  r.add("store.reset", clear);
  r.add("store.keys", [this](const StoreArgs& a) {
    json out = json::array();
    for (const auto& [k, v] : load(a.path).items()) out.push_back(k);
    return out;
  });
  r.add("store.values", [this](const StoreArgs& a) {
    json out = json::array();
    for (const auto& [k, v] : load(a.path).items()) out.push_back(v);
    return out;
  });
  r.add("store.entries", [this](const StoreArgs& a) {
    json out = json::array();
    for (const auto& [k, v] : load(a.path).items()) out.push_back({k, v});
    return out;
  });
  r.add("store.length", [this](const StoreArgs& a) { return load(a.path).size(); });
  r.add("store.reload", [this](const StoreArgs& a) {
    stores_.erase(a.path);
    load(a.path);
  });
  r.add("store.save", [this](const StoreArgs& a) -> std::expected<void, std::string> {
    std::error_code ec;
    // A failure here is not reported on its own: the stream below then fails to open, and the !out
    // check answers it.
    std::filesystem::create_directories(dir_, ec);
    std::ofstream out(file_of(a.path), std::ios::trunc);
    out << load(a.path).dump();
    if (!out) return std::unexpected("cannot write the store " + a.path);
    return {};
  });
}

}  // namespace korvane::framework::plugins
