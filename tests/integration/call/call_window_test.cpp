// The window "call" against pages of the local platform: one window reused with a new address
// and title, camera and microphone only for the call's own origin, no bridge for its page,
// the indicator reset when it is closed, or when its page's web process ends, and the window
// gone with the user who opened it.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>

#include "../tray/tray_bus.hpp"
#include "app/context.hpp"
#include "call/call.hpp"
#include "framework/builder.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"
#include "session/state.hpp"
#include "support/platform_test.hpp"
#include "tray/tray.hpp"

namespace korvane::call {
namespace {

using tray::testing::pump_until;

// Runs an async function body in the page and answers its result as text.
std::string run_in_page(WebKitWebView* view, const char* body) {
  struct Pending {
    bool done = false;
    std::string text;
  } pending;
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        framework::GErrorSlot error;
        auto value = framework::adopt(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
        if (value) {
          framework::gchar_ptr text(jsc_value_to_string(value.get()));
          p->text = text.get();
        } else {
          p->text = "error: " + (error ? error.message() : std::string("?"));
        }
        p->done = true;
      },
      &pending);
  pump_until([&] { return pending.done; }, std::chrono::milliseconds(10000));
  return pending.text;
}

constexpr const char* kAskMicrophone =
    "return await navigator.mediaDevices.getUserMedia({audio: true}).then(() => 'granted', e => e.name)";

class CallWindow : public korvane::testing::PlatformTest {
 protected:
  static void SetUpTestSuite() {
    if (!gtk_init_check(nullptr, nullptr)) return;
    static std::string config_home = [] {
      char pattern[] = "/tmp/korvane-call-XXXXXX";
      return std::string(mkdtemp(pattern));
    }();
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    framework::Builder builder;
    builder.manage(state_);
    framework::AppContext context;
    context.product_name = "korvane-desktop";
    context.default_icon = app::default_icon();
    auto built = builder.build(std::move(context), 0, nullptr);
    ASSERT_TRUE(built.has_value()) << built.error();
    app_ = *built;
    ASSERT_TRUE(tray::build(app_).has_value());
    follow_sessions(app_);
  }

  void SetUp() override {
    PlatformTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(app_) << "no display";
  }

  void TearDown() override {
    if (app_ && app_->window(kLabel)) {
      close(*app_);
      pump_until([] { return app_->window(kLabel) == nullptr; });
    }
  }

  // `path` on the platform, at the host name given.
  std::string address_at(const std::string& host, const std::string& path) {
    std::string base = platform().http_url();
    base.replace(base.find("127.0.0.1"), 9, host);
    return base + path;
  }
  // The call page of the platform, at the host name given.
  std::string call_page(const std::string& host, const std::string& room) {
    return address_at(host, "/chat/call/" + room + "?voiceOnly=false");
  }

  static framework::Window* window() { return app_->window(kLabel); }
  static WebKitWebView* view() { return window()->webview(); }
  static bool loaded() { return !webkit_web_view_is_loading(view()); }
  static std::string tooltip() { return app_->tray_by_id(tray::kTrayId)->tooltip().value_or(""); }

  // Mock devices stand in for a camera and a microphone, so that the page's request reaches us.
  static void use_mock_devices() {
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view()), TRUE);
  }

  // Signs `who` in (nobody with nothing) as a sign-in, a restore, a refused copy or a sign-out
  // replaces the session: on the runtime, where those flows run.
  static void sign_in(std::optional<session::Account> who) {
    framework::Runtime::get().block_on([](std::optional<session::Account> who) -> framework::Task<void> {
      if (!who) {
        state_->replace(std::nullopt);
        co_return;
      }
      auto client = ent_client::EntClient::create(who->server_url);
      ent_client::UserInfo user;
      user.userId = who->user_id;
      state_->replace(session::Session{std::move(*client), std::move(user), who->server_url});
      co_return;
    }(std::move(who)));
  }

  static framework::AppHandle app_;
  static std::shared_ptr<session::SessionState> state_;
};

framework::AppHandle CallWindow::app_;
std::shared_ptr<session::SessionState> CallWindow::state_ = std::make_shared<session::SessionState>();

TEST_F(CallWindow, OneWindowReusedWithItsSizeAndTheIndicatorUntilClosed) {
  ASSERT_TRUE(open(*app_, call_page("127.0.0.1", "r1"), "Classe").has_value());
  ASSERT_NE(window(), nullptr);
  EXPECT_STREQ(gtk_window_get_title(window()->gtk()), "Appel — Classe");
  int width = 0, height = 0;
  gtk_window_get_default_size(window()->gtk(), &width, &height);
  EXPECT_EQ(width, 960);
  EXPECT_EQ(height, 640);
  EXPECT_TRUE(pump_until([] { return tooltip() == "Appel en cours — Classe"; }));
  EXPECT_EQ(app_->tray_by_id(tray::kTrayId)->title(), "📞");
  GtkWindow* first = window()->gtk();

  ASSERT_TRUE(open(*app_, call_page("127.0.0.1", "r2"), "").has_value());
  EXPECT_EQ(window()->gtk(), first) << "the window is reused";
  EXPECT_STREQ(gtk_window_get_title(window()->gtk()), "Appel — ");
  EXPECT_TRUE(pump_until(
      [] { return loaded() && std::string(webkit_web_view_get_uri(view())).find("/r2") != std::string::npos; }));
  EXPECT_TRUE(pump_until([] { return tooltip() == "Appel en cours — "; }));

  close(*app_);
  EXPECT_TRUE(pump_until([] { return window() == nullptr; }));
  EXPECT_TRUE(pump_until([] { return tooltip() == "Korvane Desktop"; }));
  EXPECT_EQ(app_->tray_by_id(tray::kTrayId)->title(), std::nullopt);
  close(*app_);  // without a window: nothing
}

TEST_F(CallWindow, AnEndedWebProcessHangsUp) {
  ASSERT_TRUE(open(*app_, call_page("127.0.0.1", "r1"), "Classe").has_value());
  ASSERT_TRUE(pump_until(loaded));
  EXPECT_TRUE(pump_until([] { return tooltip() == "Appel en cours — Classe"; }));
  webkit_web_view_terminate_web_process(view());
  EXPECT_TRUE(pump_until([] { return window() == nullptr; })) << "closed as the user would";
  EXPECT_TRUE(pump_until([] { return tooltip() == "Korvane Desktop"; }));
}

// The window is its user's: it closes as a hang-up does (indicator reset) when they leave, whoever
// comes next, and stays through a restore of their own session.
TEST_F(CallWindow, GoesWithTheUserWhoOpenedIt) {
  const std::string typed = platform().http_url();
  const session::Account lea{typed, "u-lea"};
  const struct {
    const char* what;
    std::optional<session::Account> next;
    bool stays;
  } cases[] = {
      {"a sign-out, or a keyring copy that the platform refuses", std::nullopt, false},
      {"another user's session", session::Account{typed, "u-hugo"}, false},
      {"the same id at a platform typed otherwise", session::Account{typed + "/", "u-lea"}, false},
      {"a restore of the same user's session", lea, true},
  };
  for (const auto& c : cases) {
    sign_in(lea);
    ASSERT_TRUE(open(*app_, call_page("127.0.0.1", "r1"), "Classe", lea).has_value()) << c.what;
    ASSERT_TRUE(pump_until([] { return tooltip() == "Appel en cours — Classe"; })) << c.what;
    sign_in(c.next);
    if (c.stays) {
      pump_until([] { return false; }, std::chrono::milliseconds(300));
      EXPECT_NE(window(), nullptr) << c.what;
      EXPECT_EQ(tooltip(), "Appel en cours — Classe") << c.what;
    } else {
      EXPECT_TRUE(pump_until([] { return window() == nullptr; })) << c.what;
      EXPECT_TRUE(pump_until([] { return tooltip() == "Korvane Desktop"; })) << c.what;
    }
    TearDown();
  }
  sign_in(std::nullopt);
}

TEST_F(CallWindow, MicrophoneOnlyForTheCallsOriginAndNoBridge) {
  ASSERT_TRUE(open(*app_, call_page("127.0.0.1", "r1"), "Classe").has_value());
  use_mock_devices();
  ASSERT_TRUE(pump_until(loaded));
  EXPECT_EQ(run_in_page(view(), kAskMicrophone), "granted");
  // The page can reach neither the commands nor the events.
  EXPECT_EQ(run_in_page(view(),
                        "return typeof window.__korvane + ' ' + typeof (window.webkit && window.webkit.messageHandlers"
                        " && window.webkit.messageHandlers.korvane)"),
            "undefined undefined");

  // The page went elsewhere (another origin of the same server): refused.
  window()->navigate(call_page("localhost", "r1"));
  ASSERT_TRUE(pump_until(
      [] { return loaded() && std::string(webkit_web_view_get_uri(view())).find("localhost") != std::string::npos; }));
  EXPECT_EQ(run_in_page(view(), kAskMicrophone), "NotAllowedError");

  // A new call at that origin: granted there, and only there.
  ASSERT_TRUE(open(*app_, call_page("localhost", "r3"), "Classe").has_value());
  ASSERT_TRUE(pump_until(
      [] { return loaded() && std::string(webkit_web_view_get_uri(view())).find("/r3") != std::string::npos; }));
  EXPECT_EQ(run_in_page(view(), kAskMicrophone), "granted");
}

TEST_F(CallWindow, MediaForTheOriginWhereTheCallLandedAfterItsRedirects) {
  // The platform's bootstrap address answers with a redirect to the video service, elsewhere.
  platform().control(
      "POST", "/overrides",
      {{"path", "/chat/boot/r1"}, {"status", 302}, {"headers", {{"location", call_page("localhost", "r1")}}}});
  ASSERT_TRUE(open(*app_, address_at("127.0.0.1", "/chat/boot/r1"), "Classe").has_value());
  use_mock_devices();
  ASSERT_TRUE(pump_until(
      [] { return loaded() && std::string(webkit_web_view_get_uri(view())).find("localhost") != std::string::npos; }));
  EXPECT_EQ(run_in_page(view(), kAskMicrophone), "granted");

  // The address that was given, before its redirect, is another origin now: nothing there.
  window()->navigate(call_page("127.0.0.1", "r1"));
  ASSERT_TRUE(pump_until(
      [] { return loaded() && std::string(webkit_web_view_get_uri(view())).find("127.0.0.1") != std::string::npos; }));
  EXPECT_EQ(run_in_page(view(), kAskMicrophone), "NotAllowedError");
}

TEST_F(CallWindow, ShowsWebPagesOnly) {
  const std::string hostile[] = {
      "javascript:document.title='pwned'",
      "data:text/html,<title>pwned</title><script>fetch('/auth/oauth2/userinfo')</script>",
      "file:///etc/hostname",
      "korvane://localhost/index.html",
  };
  for (const auto& address : hostile) {
    EXPECT_FALSE(open(*app_, address, "Classe").has_value()) << address;
    EXPECT_EQ(window(), nullptr) << address;
  }

  ASSERT_TRUE(open(*app_, call_page("127.0.0.1", "r1"), "Classe").has_value());
  ASSERT_TRUE(pump_until(loaded));
  const std::string call = webkit_web_view_get_uri(view());
  for (const auto& address : hostile) {
    EXPECT_FALSE(open(*app_, address, "Autre").has_value()) << address;
    EXPECT_STREQ(gtk_window_get_title(window()->gtk()), "Appel — Classe") << address;
    EXPECT_NE(run_in_page(view(), "return document.title"), "pwned") << address;
  }
  // Whatever asks it, the window does not load a document of another scheme in its place.
  for (const auto& address : std::span(hostile).subspan(1)) {
    window()->navigate(address);
    pump_until([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_TRUE(pump_until(loaded));
    EXPECT_EQ(webkit_web_view_get_uri(view()), call) << address;
    EXPECT_NE(run_in_page(view(), "return document.title"), "pwned") << address;
  }
}

}  // namespace
}  // namespace korvane::call
