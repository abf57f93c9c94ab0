#include "chat_ws/announce.hpp"

#include <cstdio>

#include "chat_ws/ringing.hpp"
#include "config/quiet_hours.hpp"
#include "events/catalogue.hpp"
#include "framework/runtime.hpp"

namespace korvane::chat_ws {

namespace {

// The call's end as far as its announcement goes: the page loaded from now on no longer hears of it,
// and the indicator it set, if any, is cleared whatever it shows by then, unless its user has left.
framework::Task<void> expire_later(std::shared_ptr<CallHost> host, std::shared_ptr<RingingCall> ringing,
                                   std::uint64_t ticket, session::Account owner, bool indicator) {
  co_await framework::sleep_for(kCallRings);
  ringing->expire(*host, ticket, owner, indicator);
}

}  // namespace

framework::Task<void> announce_with(std::shared_ptr<CallHost> host, std::shared_ptr<RingingCall> ringing,
                                    IncomingCall call, session::Account owner) {
  auto read = host->preferences();
  auto loaded = co_await std::move(read);
  const config::UserPreferences prefs = loaded ? *loaded : config::UserPreferences{};

  // The page hears of every call, whatever the settings, and so does a page loaded during the ring; but a call that
  // came for a user who has left since reaches nobody.
  const bool desktop = prefs.notifications.videoconference && !config::is_quiet_now(prefs.quiet_hours);
  const std::optional<std::uint64_t> ticket = ringing->hold(*host, call, owner, [&] {
    if (desktop) {
      host->show_notification(call.voice_only ? "📞 Appel vocal entrant" : "🎥 Appel vidéo entrant", call.label);
      host->set_call_indicator(call.label);
      host->raise_main_window();
    } else {
      std::fputs("[chat-ws] appel entrant sans notification (préférence ou heures calmes)\n", stderr);
    }
  });
  if (!ticket) co_return;

  // Each call has its own expiry, neither tracked nor cancelled: 180 s later the indicator is cleared
  // whatever it shows then (unless the call's user has left meanwhile), while the held call goes only if no
  // other has taken its place.
  auto expiry = expire_later(std::move(host), std::move(ringing), *ticket, std::move(owner), desktop);
  if (framework::Runtime::get().on_runtime_thread())
    expiry.detach().resume();  // runs to its pause at once; the runtime's clock holds the rest
  else
    framework::spawn(std::move(expiry));
}

}  // namespace korvane::chat_ws
