#include "framework/plugins/updater.hpp"

#include "framework/runtime.hpp"
#include "framework/updater/install.hpp"

#include <utility>

namespace korvane::framework::plugins {

namespace mini = updater::minisign;

// A found update, held for the page under its resource id.
struct Updater::Found {
  updater::Release release;
  std::optional<updater::StagedFile> staged;  // once downloaded and verified
};

namespace {

// A refusal of the plugin's own, logged as the updater's other failures are.
template <class T = void>
updater::Outcome<T> refused(const char* step, std::string reason) {
  updater::report_failure(step, reason);
  return std::unexpected(std::move(reason));
}

// The turn of one download or installation, held until it ends; empty when another holds it.
class Turn {
 public:
  explicit Turn(std::atomic<bool>& busy) : busy_(busy.exchange(true) ? nullptr : &busy) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    if (busy_) busy_->store(false);
  }
  explicit operator bool() const { return busy_ != nullptr; }

 private:
  std::atomic<bool>* busy_;
};

constexpr const char* kBusy = "an update is already being downloaded or installed";

// Progress messages for the page callback `channel` of the calling page; none without a channel.
updater::ProgressFn channel_of(const AppHandle& app, const Invoker& caller, std::optional<std::uint64_t> channel) {
  if (!channel) return {};
  return [app, caller, id = *channel](const nlohmann::json& message) { app->call_back(caller, id, message.dump()); };
}

}  // namespace

std::expected<void, std::string> Updater::initialize(App& app) {
  const UpdaterConfig& config = app.context().updater;
  if (config.endpoints.empty()) return std::unexpected("no update endpoint configured");
  auto key = mini::parse_public_key_base64(config.public_key);
  if (!key) return std::unexpected(key.error());
  endpoints_ = config.endpoints;
  key_ = *key;
  current_version_ = app.context().version;
  if (program_.empty()) program_ = app.executable();
  // What a run killed during a download or an installation left beside the program.
  Runtime::get().run_on_worker([program = program_] { updater::remove_stale_updates(program); });
  return {};
}

void Updater::operations(Registry& r) {
  r.add("updater.check", [this](const AppHandle& app) { return check(app); });
  r.add("updater.download",
        [this](const UpdateArgs& a, const AppHandle& app, const Invoker& caller) { return download(a, app, caller); });
  r.add("updater.install", [this](const UpdateArgs& a, const AppHandle& app) { return install(a, app); });
  r.add("updater.download_and_install", [this](const UpdateArgs& a, const AppHandle& app, const Invoker& caller) {
    return download_and_install(a, app, caller);
  });
}

Task<updater::Outcome<std::optional<UpdateHandle>>> Updater::check(AppHandle app) {
  auto session = sessions_();
  if (!session) co_return refused<std::optional<UpdateHandle>>("the update check", session.error());
  auto checking = updater::check(*session, endpoints_, current_version_);
  auto found = co_await std::move(checking);
  if (!found) co_return std::unexpected(found.error());
  if (!*found) co_return std::optional<UpdateHandle>();
  const updater::Release& release = **found;
  UpdateHandle handle{0, release.version, release.current_version, release.date, release.notes, release.raw};
  handle.rid = app->resources().add(std::make_shared<Found>(Found{release, std::nullopt}));
  // The page offers the last update found and never closes one itself, so the one found before
  // goes now. An operation still running on it keeps it until that operation ends.
  std::optional<ResourceTable::Id> previous;
  {
    std::lock_guard lock(offered_mutex_);
    previous = std::exchange(offered_, handle.rid);
  }
  if (previous) app->resources().close(*previous);
  co_return handle;
}

Task<Updater::Outcome> Updater::download(UpdateArgs args, AppHandle app, Invoker caller) {
  auto found = app->resources().get<Found>(args.rid);
  if (!found) co_return refused("the update download", "no update with the id " + std::to_string(args.rid));
  Turn turn(busy_);
  if (!turn) co_return refused("the update download", kBusy);
  auto session = sessions_();
  if (!session) co_return refused("the update download", session.error());
  auto downloading =
      updater::download(*session, found->release, key_, program_, channel_of(app, caller, args.on_event));
  auto staged = co_await std::move(downloading);
  if (!staged) co_return std::unexpected(staged.error());
  found->staged.emplace(std::move(*staged));
  co_return Outcome();
}

Task<Updater::Outcome> Updater::install(UpdateArgs args, AppHandle app) {
  auto found = app->resources().get<Found>(args.rid);
  if (!found) co_return refused("the update installation", "no update with the id " + std::to_string(args.rid));
  Turn turn(busy_);
  if (!turn) co_return refused("the update installation", kBusy);
  if (!found->staged) co_return refused("the update installation", "the update has not been downloaded");
  auto signature = mini::parse_signature_base64(found->release.signature);
  if (!signature) co_return refused("the update installation", signature.error());
  // The installation owns the staged file from here: committed or removed, it is not there to install again.
  auto staged = std::move(*found->staged);
  found->staged.reset();
  // File work stays off the runtime thread.
  auto installing = blocking([&] { return staged.commit(*signature, key_); });
  auto installed = co_await std::move(installing);
  if (!installed) co_return refused("the update installation", installed.error());
  co_return Outcome();
}

Task<Updater::Outcome> Updater::download_and_install(UpdateArgs args, AppHandle app, Invoker caller) {
  auto found = app->resources().get<Found>(args.rid);
  if (!found) co_return refused("the update", "no update with the id " + std::to_string(args.rid));
  Turn turn(busy_);
  if (!turn) co_return refused("the update", kBusy);
  auto session = sessions_();
  if (!session) co_return refused("the update", session.error());
  auto installing = updater::download_and_install(*session, found->release, key_, program_,
                                                  channel_of(app, caller, args.on_event));
  co_return co_await std::move(installing);
}

}  // namespace korvane::framework::plugins
