#include "chat_ws/announce.hpp"

#include <cstdio>

#include "framework/runtime.hpp"
#include "events/catalogue.hpp"
#include "config/quiet_hours.hpp"

namespace korvane::chat_ws {

namespace {

// The call's end as far as its announcement goes: the page loaded from now on no longer hears of it,
// and the indicator it set, if any, is cleared whatever it shows by then.
framework::Task<void> expire_later(std::shared_ptr<CallHost> host, std::uint64_t ticket, bool indicator) {
  co_await framework::sleep_for(kIndicatorReset);
  events::release(*host, events::incoming_call, ticket);
  if (indicator) host->set_call_indicator(std::nullopt);
}

}  // namespace

framework::Task<void> announce_with(std::shared_ptr<CallHost> host, IncomingCall call) {
  auto read = host->preferences();
  auto loaded = co_await std::move(read);
  const config::UserPreferences prefs = loaded ? *loaded : config::UserPreferences{};

  // The page hears of every call, whatever the settings, and so does a page loaded during the ring.
  const std::uint64_t ticket = events::hold(*host, events::incoming_call, call);

  const bool desktop = prefs.notifications.videoconference && !config::is_quiet_now(prefs.quiet_hours);
  if (desktop) {
    host->show_notification(call.voice_only ? "📞 Appel vocal entrant" : "🎥 Appel vidéo entrant", call.label);
    host->set_call_indicator(call.label);
    host->raise_main_window();
  } else {
    std::fputs("[chat-ws] appel entrant sans notification (préférence ou heures calmes)\n", stderr);
  }

  // Each call has its own expiry, neither tracked nor cancelled: 180 s later the indicator is cleared
  // whatever it shows then, while the held call goes only if no other has taken its place.
  auto expiry = expire_later(std::move(host), ticket, desktop);
  if (framework::Runtime::get().on_runtime_thread())
    expiry.detach().resume();  // runs to its pause at once; the runtime's clock holds the rest
  else
    framework::spawn(std::move(expiry));
}

}  // namespace korvane::chat_ws
