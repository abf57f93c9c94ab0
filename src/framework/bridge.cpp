#include "framework/bridge.hpp"

#include "framework/app.hpp"
#include "framework/bridge_script.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

namespace {

// The WebKit side of one call; released on the main thread, whichever thread lets it go.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  ~PendingReply() {
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = js;
    auto release = [r, c] {
      if (r) webkit_script_message_reply_unref(r);
      if (c) g_object_unref(c);
    };
    if (g_main_context_is_owner(g_main_context_default()))
      release();
    else
      post_to_main(release);
  }
};

Responder webkit_responder(WebKitScriptMessageReply* reply, JSCValue* value) {
  auto pending = std::make_shared<PendingReply>();
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  return Responder([pending](std::string envelope) {
    // The envelope goes to the page as its JSON text, parsed there: a value built here
    // would reach the page as a copy whose objects list their keys in an order of WebKit's,
    // not in the order the answer was written.
    auto answer = [pending, envelope = std::move(envelope)] {
      auto text = adopt(jsc_value_new_string(pending->js, envelope.c_str()));
      webkit_script_message_reply_return_value(pending->reply, text.get());
    };
    if (g_main_context_is_owner(g_main_context_default()))
      answer();
    else
      post_to_main(std::move(answer));
  });
}

nlohmann::json parse_message(JSCValue* value) {
  gchar_ptr text(jsc_value_to_json(value, 0));
  if (!text) return nullptr;
  return nlohmann::json::parse(text.get(), nullptr, false);
}

void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  Caller caller{window->label(), window->label(), window->showing_local_page(), ""};
  if (!caller.local) {
    const char* uri = webkit_web_view_get_uri(window->webview());
    caller.url = uri ? uri : "";
  }
  window->app().dispatch(caller, parse_message(value), webkit_responder(reply, value));
}

}  // namespace

void attach_bridge(Window& window, WebKitUserContentManager* content) {
  // Only local pages of this origin get the bridge script.
  const char* allow[] = {"korvane://localhost/*", nullptr};
  glib_ptr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvane", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::korvane", G_CALLBACK(on_message), &window);
}

}  // namespace korvane::framework
