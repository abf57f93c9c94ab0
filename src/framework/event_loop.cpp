// The event loop's life: the configured windows and the set-up hook once the loop is
// ready, then the exit hook, the plugins' exit and the process's end (or its new start).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/builder.hpp"
#include "framework/gobj.hpp"

namespace korvane::framework {

void App::create_configured_windows() {
  for (const auto& config : context_.windows) {
    WindowOptions options;
    options.label = config.label;
    options.title = config.title;
    options.width = config.width;
    options.height = config.height;
    options.min_width = config.min_width;
    options.min_height = config.min_height;
    options.local_page = config.page;
    auto created = create_window(options);
    if (!created) {
      std::fprintf(stderr, "Failed to setup app: %s\n", created.error().c_str());
      std::exit(1);
    }
    Window* w = *created;
    for (auto& p : plugins_) p->window_created(*this, *w);
    w->show();
    w->set_focus();
  }
}

namespace {

void allow_automation(App& app) {
  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_set_automation_allowed(web, TRUE);
  g_signal_connect(web, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                        Window* main = static_cast<App*>(d)->window("main");
                                        return main ? main->webview() : nullptr;
                                      }),
                                      data);
                   }),
                   &app);
}

}  // namespace

void Builder::run(AppHandle app) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "Failed to setup app: cannot open the display\n");
    std::exit(1);
  }
  if (app->automation_) allow_automation(*app);
  // Every window created without an icon of its own shows the context's default icon.
  const Icon& icon = app->context_.default_icon;
  if (icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4 && icon.width > 0) {
    // The pixels stay in the program's constant data; the pixbuf only refers to them.
    auto pixbuf = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr));
    gtk_window_set_default_icon(pixbuf.get());
  }
  // The handle lives in this frame for the rest of the process.
  g_idle_add(
      +[](gpointer data) -> gboolean {
        AppHandle running = static_cast<App*>(data)->shared_from_this();
        if (running->context_.assets == nullptr) {
          std::fprintf(stderr, "Failed to setup app: no embedded files\n");
          std::exit(1);
        }
        running->create_configured_windows();
        if (running->setup_hook_) {
          if (auto done = running->setup_hook_(running); !done) {
            std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
            std::exit(1);
          }
        }
        return G_SOURCE_REMOVE;
      },
      app.get());
  gtk_main();
  const AppHandle& running = app;
  if (running->exit_hook_) running->exit_hook_();
  for (auto& p : running->plugins_) p->exiting(*running);
  if (running->restart_) {
    std::vector<char*> argv;
    for (auto& a : running->args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Spawn the same executable as a new process, then leave with status 0.
    GErrorSlot error;
    std::string self = running->executable_.string();
    if (!self.empty() && !argv.empty()) argv[0] = self.data();
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, error.out()))
      std::fprintf(stderr, "restart failed: %s\n", error.message().c_str());
    std::fflush(nullptr);
    std::_Exit(0);
  }
  std::fflush(nullptr);
  std::_Exit(running->exit_code_);
}

}  // namespace korvane::framework
