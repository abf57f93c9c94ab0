// Update checker: finds a newer release in the update feed of the application
// context and installs it over the running program once its package verifies
// against the context's public key. The page holds a found update by resource
// id; download progress goes to a page callback (the channel). Only the update found last is
// held: a check that finds one releases the one found before.
//
// Downloads and installations take turns, whatever update they are for: each writes beside the
// program, and an installation commits the very file it started with, to the end. One asked for
// while another runs is refused ("an update is already being downloaded or installed").
//
//   updater.check                  -> null, or {rid, version, currentVersion, date, body, rawJson}
//   updater.download {rid, onEvent?}             fetch and verify beside the program; kept with the update
//   updater.install {rid}                        install what download fetched
//   updater.download_and_install {rid, onEvent?} stream into place, verify, install
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/updater/checker.hpp"

namespace korvane::framework::plugins {

// The handle of a found update, as the page receives it.
struct UpdateHandle {
  std::uint32_t rid = 0;
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::json raw_json;
};
constexpr auto describe(json::Tag<UpdateHandle>) {
  return json::record<UpdateHandle>(
      "UpdateHandle", json::required("rid", &UpdateHandle::rid), json::required("version", &UpdateHandle::version),
      json::required("currentVersion", &UpdateHandle::current_version), json::optional("date", &UpdateHandle::date),
      json::optional("body", &UpdateHandle::body), json::required("rawJson", &UpdateHandle::raw_json));
}

struct UpdateArgs {
  std::uint32_t rid = 0;
  std::optional<std::uint64_t> on_event;  // the page callback that receives the progress messages
};
constexpr auto describe(json::Tag<UpdateArgs>) {
  return json::record<UpdateArgs>("UpdateArgs", json::required("rid", &UpdateArgs::rid),
                                  json::optional("onEvent", &UpdateArgs::on_event));
}

class Updater final : public Plugin {
 public:
  // `sessions` makes the HTTP session of each operation (on the runtime); `program` is the file
  // that an update replaces, the running program when empty.
  explicit Updater(updater::SessionFactory sessions = updater::default_session, std::filesystem::path program = {})
      : sessions_(std::move(sessions)), program_(std::move(program)) {}
  std::string name() const override { return "updater"; }
  void operations(Registry& r) override;
  std::expected<void, std::string> initialize(App& app) override;

 private:
  struct Found;
  using Outcome = updater::Outcome<void>;

  Task<updater::Outcome<std::optional<UpdateHandle>>> check(AppHandle app);
  Task<Outcome> download(UpdateArgs args, AppHandle app, Invoker caller);
  Task<Outcome> install(UpdateArgs args, AppHandle app);
  Task<Outcome> download_and_install(UpdateArgs args, AppHandle app, Invoker caller);

  updater::SessionFactory sessions_;
  std::vector<std::string> endpoints_;
  updater::minisign::PublicKey key_;
  std::string current_version_;
  // The file that an update replaces: the program as it was started (which a restart runs), unless given.
  std::filesystem::path program_;
  // The resource id of the update found last; checks may run side by side.
  std::mutex offered_mutex_;
  std::optional<ResourceTable::Id> offered_;
  // Whether a download or an installation is running.
  std::atomic<bool> busy_ = false;
};

}  // namespace korvane::framework::plugins
