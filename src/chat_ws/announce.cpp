#include "chat_ws/announce.hpp"

#include <cstdio>

#include "framework/runtime.hpp"
#include "events/catalogue.hpp"
#include "config/quiet_hours.hpp"

namespace korvane::chat_ws {

namespace {

framework::Task<void> reset_indicator_later(std::shared_ptr<CallHost> host) {
  co_await framework::sleep_for(kIndicatorReset);
  host->set_call_indicator(std::nullopt);
}

}  // namespace

framework::Task<void> announce_with(std::shared_ptr<CallHost> host, IncomingCall call) {
  auto read = host->preferences();
  auto loaded = co_await std::move(read);
  const config::UserPreferences prefs = loaded ? *loaded : config::UserPreferences{};

  // The page hears of every call, whatever the settings.
  events::emit(*host, events::incoming_call, call);

  if (!prefs.notifications.videoconference || config::is_quiet_now(prefs.quiet_hours)) {
    std::fputs("[chat-ws] appel entrant sans notification (préférence ou heures calmes)\n", stderr);
    co_return;
  }
  host->show_notification(call.voice_only ? "📞 Appel vocal entrant" : "🎥 Appel vidéo entrant", call.label);
  host->set_call_indicator(call.label);
  host->raise_main_window();

  // Each call has its own reset, neither tracked nor cancelled: 180 s later the indicator
  // is cleared whatever it shows then.
  auto reset = reset_indicator_later(std::move(host));
  if (framework::Runtime::get().on_runtime_thread())
    reset.detach().resume();  // runs to its pause at once; the runtime's clock holds the rest
  else
    framework::spawn(std::move(reset));
}

}  // namespace korvane::chat_ws
