#include "config/establishment_config.hpp"
#include "ent_client/http_settings.hpp"
#include "framework/runtime.hpp"
#include "lib/run.hpp"
#include "session/keyring_lane.hpp"

namespace korvane::lib {

void warm_up() {
  ent_client::prepare_tls_database();
  // The page restores the saved session only when a platform is configured; only then is the
  // keyring worth reading (a locked one may even ask for its password).
  framework::Runtime::get().run_on_worker([] {
    auto config = config::load_establishment_config();
    if (config && config->server.url && !config->server.url->empty()) session::read_persisted_ahead();
  });
}

}  // namespace korvane::lib
