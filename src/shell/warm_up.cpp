#include <gio/gio.h>

#include "config/establishment_config.hpp"
#include "ent_client/trust_store.hpp"
#include "framework/runtime.hpp"
#include "shell/run.hpp"
#include "session/state.hpp"

namespace korvane::shell {

void warm_up(std::shared_ptr<session::SessionState> state) {
  ent_client::prepare_tls_database();
  // Every socket client asks GIO for the system's proxy resolver, and the first to ask loads its
  // modules (the desktop's proxy settings, the settings backend): about 13 ms that would fall on
  // the first request, the restore of a returning user's session. Loaded here, nothing is sent.
  framework::Runtime::get().run_on_worker([] { g_proxy_resolver_get_default(); });
  // The page restores the saved session only when a platform is configured; only then is the
  // keyring worth reading (a locked one may even ask for its password). The restore's reads
  // begin now, its profile request too when a session is saved, so that the page's restore
  // finds them done (or under way) instead of starting them when it has rendered.
  framework::Runtime::get().run_on_worker([state = std::move(state)] {
    auto config = config::load_establishment_config();
    if (config && config->server.url && !config->server.url->empty()) state->restore_ahead();
  });
}

}  // namespace korvane::shell
