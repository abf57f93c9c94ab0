// What the notification server receives for a platform's text: a body that a markup
// reader would turn into a link and an image arrives escaped when the server reads markup,
// and as it came when it does not; the summary is plain text for every server.
#include "framework/plugins/notification.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/gobj.hpp"

namespace korvane::framework::plugins {
namespace {

bool pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

struct Received {
  std::string summary, body;
};

// A notification daemon of python3-dbusmock that announces `capabilities`.
class FakeDaemon {
 public:
  explicit FakeDaemon(const std::string& capabilities) {
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    const std::string parameters = "{\"capabilities\": \"" + capabilities + "\"}";
    pid_ = fork();
    if (pid_ == 0) {
      // Its log of every call is of no use here: GetCalls answers the same.
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDOUT_FILENO);
      execl("/usr/bin/python3", "python3", "-m", "dbusmock", "--session", "-t", "notification_daemon", "-p",
            parameters.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ready_ = pump_until([this] { return calls() != nullptr; });
  }
  ~FakeDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    // The next daemon takes the name only once this one has let it go.
    pump_until([this] {
      gvariant_ptr owner(g_dbus_connection_call_sync(
          bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
          g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, nullptr));
      gboolean has = TRUE;
      if (owner) g_variant_get(owner.get(), "(b)", &has);
      return !has;
    });
  }
  bool ready() const { return ready_; }

  // Every Notify received so far.
  std::vector<Received> notifications() {
    std::vector<Received> out;
    gvariant_ptr reply = calls();
    if (!reply) return out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a(tsav))", &iter);
    guint64 time = 0;
    const char* method = nullptr;
    GVariantIter* args = nullptr;
    while (g_variant_iter_loop(iter, "(t&sav)", &time, &method, &args)) {
      if (std::string(method) != "Notify") continue;
      std::vector<std::string> texts;
      GVariant* boxed = nullptr;
      GVariantIter* copy = g_variant_iter_copy(args);
      while ((boxed = g_variant_iter_next_value(copy))) {
        gvariant_ptr arg(g_variant_get_variant(boxed));
        g_variant_unref(boxed);
        if (g_variant_is_of_type(arg.get(), G_VARIANT_TYPE_STRING))
          texts.emplace_back(g_variant_get_string(arg.get(), nullptr));
      }
      g_variant_iter_free(copy);
      // app_name, app_icon, summary, body
      if (texts.size() >= 4) out.push_back({texts[2], texts[3]});
    }
    g_variant_iter_free(iter);
    return out;
  }

 private:
  gvariant_ptr calls() {
    return gvariant_ptr(g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
        "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  }

  gobj_ptr<GDBusConnection> bus_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never on the desktop's own bus: with-session-bus.sh gives a private one.
    if (!std::getenv("KORVANE_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs tests/integration/with-session-bus.sh";
  }
};

TEST_F(Notifications, PlatformTextIsShownAsText) {
  const std::string hostile = "<a href=\"http://evil.example\">lien</a><img src=x> & co";
  const std::string escaped = "&lt;a href=\"http://evil.example\"&gt;lien&lt;/a&gt;&lt;img src=x&gt; &amp; co";
  const struct {
    const char* capabilities;
    std::string body;
  } cases[] = {
      {"body body-markup icon-static", escaped},
      {"body", hostile},
  };
  for (const auto& c : cases) {
    FakeDaemon daemon(c.capabilities);
    ASSERT_TRUE(daemon.ready()) << "python3-dbusmock is missing";
    notify("korvane-desktop", "💬 Physique & Chimie <b>", hostile);
    ASSERT_TRUE(pump_until([&] { return !daemon.notifications().empty(); })) << c.capabilities;
    auto received = daemon.notifications();
    ASSERT_EQ(received.size(), 1u) << c.capabilities;
    EXPECT_EQ(received[0].summary, "💬 Physique & Chimie <b>") << c.capabilities;
    EXPECT_EQ(received[0].body, c.body) << c.capabilities;
  }
}

TEST(EscapeMarkup, OnlyTheThreeMarkupCharacters) {
  EXPECT_EQ(escape_markup("Réunion <b>demain</b> & \"salle\" 'B12'"),
            "Réunion &lt;b&gt;demain&lt;/b&gt; &amp; \"salle\" 'B12'");
  EXPECT_EQ(escape_markup("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_markup(""), "");
}

}  // namespace
}  // namespace korvane::framework::plugins
