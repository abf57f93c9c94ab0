// The yardstick of the start-up benchmark: the least a GTK 3 + WebKitGTK program needs to show our page.
// One 420 × 640 window, one web view, the embedded front end served through the same custom scheme and the
// same serving rule as the desktop program; no single-instance guard, no logging, no bridge, no runtime thread.
// Whatever the desktop program spends beyond this is the price of what it adds.
//
//   bench-bare-window [--hide-on-close] [--script FILE]
//
// --script adds FILE as a user script of the page, run before the page's own (the start-up bench gives it a stand-in
// bridge that answers as the program does for a returning user, to time the page alone). --hide-on-close hides the
// window on a close request instead of ending, as the desktop program does (the idle bench).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets.hpp"
#include "framework/gobj.hpp"

namespace korvane::generated {
extern const framework::EmbeddedTable kEmbeddedTable;
}  // namespace korvane::generated

namespace {

using korvane::framework::adopt;

const korvane::framework::EmbeddedAssets& assets() {
  static const korvane::framework::EmbeddedAssets instance(korvane::generated::kEmbeddedTable, "");
  return instance;
}

void finish_not_found(WebKitURISchemeRequest* request) {
  korvane::framework::gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Answers a request of the page's origin with an embedded file, the way the desktop program does.
void serve_request(WebKitURISchemeRequest* request, gpointer) {
  korvane::framework::guri_ptr uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return finish_not_found(request);
  bool right_host = g_strcmp0(g_uri_get_host(uri.get()), "localhost") == 0;
  std::string path = g_uri_get_path(uri.get());
  uri.reset();
  std::optional<korvane::framework::ServedFile> file;
  if (right_host) file = korvane::framework::serve(assets(), path);
  if (!file) return finish_not_found(request);

  auto* bytes = new std::vector<std::uint8_t>(std::move(file->bytes));
  korvane::framework::gbytes_ptr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file->media_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::string script;
  bool hide_on_close = false;
  int arg = 1;
  if (arg < argc && std::string_view(argv[arg]) == "--hide-on-close") {
    hide_on_close = true;
    ++arg;
  }
  if (argc - arg == 2 && std::string_view(argv[arg]) == "--script") {
    gchar* text = nullptr;
    if (!g_file_get_contents(argv[arg + 1], &text, nullptr, nullptr)) {
      std::fprintf(stderr, "bench-bare-window: cannot read %s\n", argv[arg + 1]);
      return 2;
    }
    script = text;
    g_free(text);
  } else if (argc != arg) {
    std::fprintf(stderr, "usage: %s [--hide-on-close] [--script FILE]\n", argv[0]);
    return 2;
  }

  // The same origin as the desktop program, registered the same way, so the page loads exactly as it does there.
  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web, "korvane", serve_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "korvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "korvane");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare window");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 640);
  GtkWidget* view = webkit_web_view_new_with_context(web);
  if (!script.empty()) {
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), user);
    webkit_user_script_unref(user);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (hide_on_close) g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "korvane://localhost/index.html");
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
