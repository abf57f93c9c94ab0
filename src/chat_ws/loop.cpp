#include "chat_ws/loop.hpp"

#include <algorithm>

#include "framework/runtime.hpp"

namespace korvane::chat_ws {

framework::Task<void> run_gateway(Host& host) {
  std::chrono::seconds pause = kFirstPause;
  for (;;) {
    std::chrono::seconds wait;
    if (auto credentials = host.credentials(); !credentials) {
      pause = kNoSessionPause;
      wait = kNoSessionPause;
    } else {
      framework::Task<ListenResult> connection = host.listen(std::move(*credentials));
      ListenResult outcome = co_await std::move(connection);
      if (!outcome) {
        host.log(outcome.error());
        wait = pause;
      } else if (*outcome == ListenEnd::ServerClosed) {
        host.log("connexion fermée par le serveur, reconnexion");
        pause = kFirstPause;
        wait = kFirstPause;
      } else {
        // The session it served has gone: check again at once, so that a sign-out leaves
        // the chat offline and a new sign-in gets its own connection.
        pause = kFirstPause;
        continue;
      }
    }
    framework::Task<void> sleeping = framework::sleep_for(wait);
    co_await std::move(sleeping);
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace korvane::chat_ws
