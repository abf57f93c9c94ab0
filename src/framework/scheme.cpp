/*
 * Serves the embedded assets through WebKit's custom scheme. Each request is answered from the
 * App's EmbeddedAssets when its host is localhost and serve finds the path; any other request
 * fails with a not-found error. register_scheme installs the handler on the default web context,
 * with the App as its data, and marks the scheme secure and CORS-enabled.
 */
#include "framework/scheme.hpp"

#include "framework/app.hpp"
#include "framework/gobj.hpp"

namespace korvane::framework {

namespace {

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  const EmbeddedAssets* assets = static_cast<App*>(data)->context().assets;
  guri_ptr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  // An unparsable URI or any other host gets the not-found answer. The path stays percent-encoded,
  // as G_URI_FLAGS_ENCODED keeps it.
  bool right_host = uri && g_strcmp0(g_uri_get_host(uri.get()), "localhost") == 0;
  std::string path = uri ? g_uri_get_path(uri.get()) : "";
  std::optional<ServedFile> file;
  if (assets && right_host) file = serve(*assets, path);
  if (!file) {
    gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The file's bytes move to the heap, and the GBytes frees them once the stream and response let
  // go. The body thus outlives this call without its bytes being copied.
  auto* bytes = new std::vector<std::uint8_t>(std::move(file->bytes));
  gbytes_ptr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file->media_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_scheme(App& app) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The application lives as long as the process, and so does the scheme.
  WebKitWebContext* web = webkit_web_context_get_default();
  const std::string scheme(App::kScheme);
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), serve_scheme, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvane::framework
