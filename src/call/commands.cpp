#include "call/commands.hpp"

#include "call/call.hpp"
#include "ent_client/join_url.hpp"
#include "events/catalogue.hpp"
#include "framework/app.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugins/opener.hpp"
#include "tray/call_indicator.hpp"
#include "url/url.hpp"

namespace korvane::call {

namespace {

AppError no_call_address() { return AppError::server(200, "L'ENT n'a pas indiqué où ouvrir l'appel."); }

// A page loaded from now on no longer rings for the call answered.
void stop_ringing(framework::App& app, chat_ws::RingingCall* ringing, std::optional<std::string_view> room) {
  if (!ringing) return;
  if (auto ticket = ringing->answered(room)) events::release(app, events::incoming_call, *ticket);
}

}  // namespace

Result<std::string> choose_call_address(const ent_client::CallTargets& targets) {
  if (targets.mode == "iframe" && targets.bootstrapUrl) return *targets.bootstrapUrl;
  if (targets.callUrl) return *targets.callUrl;
  if (targets.bootstrapUrl) return *targets.bootstrapUrl;
  return std::unexpected(no_call_address());
}

Result<std::string> call_page_address(std::string_view resolved) {
  auto address = url::parse(resolved);
  if (!address)
    return std::unexpected(AppError::internal("URL d'appel invalide: " + std::string(address.error().message())));
  // A script, a document carried in the address or a local file would run in a window
  // that may use the camera: only a web page is a call page.
  if (!call::is_web_page(*address)) return std::unexpected(no_call_address());
  return address->href();
}

framework::Task<Result<void>> start_call(framework::AppHandle app, std::shared_ptr<session::SessionState> state,
                                         std::shared_ptr<chat_ws::RingingCall> ringing, StartCallArgs args) {
  // One reading: the client and the user who asks are of one session.
  auto reading = state->reading();
  if (!reading) co_return std::unexpected(AppError::not_authenticated());
  const auto user = session::account_of(reading->info);
  auto& client = reading->client;
  auto request = client.chat_start_call(args.roomId, args.voiceOnly);
  auto targets = co_await std::move(request);
  if (!targets) co_return std::unexpected(targets.error());
  auto chosen = choose_call_address(*targets);
  if (!chosen) co_return std::unexpected(chosen.error());
  auto resolved = client.absolute_url(*chosen);
  if (!resolved) co_return std::unexpected(resolved.error());
  auto address = call_page_address(*resolved);
  if (!address) co_return std::unexpected(address.error());
  // Windows live on the main thread; the opening is one step there, so two calls never
  // build two windows "call". A call asked for by a user who has left since opens for nobody.
  auto opening = framework::on_main_thread([app, state, user, href = *address, label = args.label]() -> Result<void> {
    if (session::account_of(state->current()) != user) return std::unexpected(AppError::not_authenticated());
    return call::open(*app, href, label, user);
  });
  auto opened = co_await std::move(opening);
  if (opened) stop_ringing(*app, ringing.get(), args.roomId);
  co_return opened;
}

void close_call(framework::AppHandle app) { call::close(*app); }

framework::Task<void> open_call_in_browser(std::shared_ptr<session::SessionState> state, CallRoomArgs args) {
  auto session = state->current();
  if (!session) co_return;
  framework::plugins::open_with_system(ent_client::join_url(session->server_url, args.roomId));
}

void dismiss_incoming_call(framework::AppHandle app, std::shared_ptr<chat_ws::RingingCall> ringing,
                           DismissCallArgs args) {
  tray::set_call_indicator(app, std::nullopt);
  stop_ringing(*app, ringing.get(), args.roomId);
}

}  // namespace korvane::call
