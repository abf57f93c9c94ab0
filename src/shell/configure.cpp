// The program's registrations: the facilities, the shared state, the commands and the set-up hook. Kept
// apart from run() so that the build-time contract tool sees the same registry without the embedded page.
#include <algorithm>
#include <chrono>
#include <memory>

#include "chat_ws/gateway.hpp"
#include "chat_ws/ringing.hpp"
#include "ent_client/http_settings.hpp"
#include "framework/plugins/logging.hpp"
#include "framework/plugins/notification.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/plugins/process.hpp"
#include "framework/plugins/single_instance.hpp"
#include "framework/plugins/store.hpp"
#include "framework/plugins/updater.hpp"
#include "shell/command_table.hpp"
#include "shell/run.hpp"
#include "session/keyring_lane.hpp"
#include "session/state.hpp"

namespace korvane::shell {

namespace {

// How long the end of the program waits, in all, for the keyring's queued operations and the platform's
// sign-outs still under way.
constexpr std::chrono::seconds kLastWritesAtExit{5};

// The update checker's HTTP session follows the same proxy and trust settings as the platform client.
framework::updater::Outcome<framework::gobj_ptr<SoupSession>> update_session() {
  auto jar = framework::adopt(soup_cookie_jar_new());
  auto session = ent_client::make_http_session(jar.get());
  if (!session) return std::unexpected(session.error().message());
  return *session;
}

}  // namespace

void configure(framework::Builder& builder) {
  builder.plugin(std::make_unique<framework::plugins::SingleInstance>(
      [](framework::App& app, std::vector<std::string> args, std::string cwd) { second_launch(app, args, cwd); }));
  builder.plugin(std::make_unique<framework::plugins::Logging>());
  builder.plugin(std::make_unique<framework::plugins::Opener>());
  builder.plugin(std::make_unique<framework::plugins::Notification>());
  builder.plugin(std::make_unique<framework::plugins::Store>());
  builder.plugin(std::make_unique<framework::plugins::Updater>(update_session));
  builder.plugin(std::make_unique<framework::plugins::Process>());
  // Shared state, empty at start: nobody is signed in.
  auto session = std::make_shared<session::SessionState>();
  builder.manage(session);
  builder.manage(std::make_shared<chat_ws::ChatGateway>());
  builder.manage(std::make_shared<chat_ws::RingingCall>(session));
  register_commands(builder.registry());
  builder.setup(setup);
  // A sign-in answers before its keyring write has run: a quit or a restart right after it
  // would drop the write, and the next start would ask for the password again. A keyring that
  // does not answer delays the end by a few seconds at most. So does a sign-out that the
  // platform has not answered yet: a quit right after it still tells the platform, within the
  // same few seconds.
  builder.on_exit([session] {
    const auto until = std::chrono::steady_clock::now() + kLastWritesAtExit;
    (void)session::wait_for_keyring(kLastWritesAtExit);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    (void)session->wait_for_platform_sign_outs(std::max(left, std::chrono::milliseconds{0}));
  });
}

}  // namespace korvane::shell
