#include "framework/bridge.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/bridge_script.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

namespace {

// The engine context in which the answers' values are made: the program's own, made on the main thread
// at the first need and kept for the whole process. WebKit hands each message over as a value of a
// context that it makes on demand and lets go of about a second later; a reply that held that context
// until its answer came would destroy the engine with it at a moment WebKit did not choose, beside the
// one WebKit made since, and that teardown ends the process. An answer keeps nothing of its message.
JSCContext* answer_context() {
  static JSCContext* context = jsc_context_new();  // never released: it lives as long as the bridge
  return context;
}

// The WebKit side of one call; released on the main thread, whichever thread lets it go.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  ~PendingReply() {
    if (!reply) return;
    if (g_main_context_is_owner(g_main_context_default()))
      webkit_script_message_reply_unref(reply);
    else
      post_to_main([r = reply] { webkit_script_message_reply_unref(r); });
  }
};

// The page that made a call: its answer goes to that page only, never to one loaded since.
struct Asker {
  std::weak_ptr<App> app;
  Invoker page;

  bool still_there() const {
    auto owner = app.lock();
    return owner && owner->window_showing(page);
  }
};

Responder webkit_responder(WebKitScriptMessageReply* reply, Asker asker) {
  auto pending = std::make_shared<PendingReply>();
  pending->reply = webkit_script_message_reply_ref(reply);
  return Responder([pending, asker = std::move(asker)](std::string envelope) {
    // The envelope goes to the page as its JSON text, parsed there: a value built here
    // would reach the page as a copy whose objects list their keys in an order of WebKit's,
    // not in the order the answer was written.
    auto answer = [pending, asker, envelope = std::move(envelope)] {
      if (!asker.still_there()) return;
      auto text = adopt(jsc_value_new_string(answer_context(), envelope.c_str()));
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

// What the message handler of one window knows: its window and the secret of its bridge script.
struct BridgeEnd {
  Window* window;
  std::string token;
};

// 128 random bits in hexadecimal, from the system's generator.
std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no randomness at all: no bridge can be trusted
    got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

// The handler is visible to every frame of the window: each frame's page has
// window.webkit.messageHandlers. Only the bridge script of the top frame's local page knows the
// secret, so a call without it (from an iframe, or from anything but the bridge) is refused.
void on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* end = static_cast<const BridgeEnd*>(data);
  Window* window = end->window;
  nlohmann::json message = parse_message(value);
  Responder responder =
      webkit_responder(reply, Asker{window->app().weak_from_this(), Invoker{window->label(), window->page()}});
  const auto token = message.is_object() ? message.find("token") : message.end();
  if (token == message.end() || *token != end->token) {
    responder.reject_text("call refused: not from the window's own page");
    return;
  }
  message.erase(token);
  Caller caller{window->label(), window->label(), window->showing_local_page(), ""};
  if (!caller.local) {
    const char* uri = webkit_web_view_get_uri(window->webview());
    caller.url = uri ? uri : "";
  }
  window->app().dispatch(caller, message, std::move(responder));
}

// A window with the bridge shows the embedded files in its frames and nothing else: a frame of
// another origin is never loaded beside the bridge. The top frame's own navigations are the
// opener's and the page's business.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (uri && is_local_address(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

bool is_local_address(std::string_view uri) {
  return uri == App::kOrigin || uri.starts_with(std::string(App::kOrigin) + "/");
}

std::string bridge_source(std::string_view token) {
  // The placeholder stands in the script as a quoted string literal; a mention of it in a
  // comment must not take the secret in its stead.
  constexpr std::string_view kPlaceholder = "'@BRIDGE_TOKEN@'";
  std::string source = kBridgeScript;
  std::size_t replaced = 0;
  for (auto at = source.find(kPlaceholder); at != std::string::npos; at = source.find(kPlaceholder, at)) {
    const std::string quoted = fmt::format("'{}'", token);
    source.replace(at, kPlaceholder.size(), quoted);
    at += quoted.size();
    ++replaced;
  }
  if (replaced == 0) std::abort();  // a bridge script without its secret would refuse every call
  return source;
}

void attach_bridge(Window& window, WebKitUserContentManager* content) {
  // The engine's first start in a process costs some 14 ms (its later ones a few), which would fall
  // on the page's first answer: the answers' context is made here instead, once, when the main loop
  // has nothing else to do while the page loads.
  static bool engine_started = false;
  if (!engine_started) {
    engine_started = true;
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer) -> gboolean {
          answer_context();
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  }
  auto* end = new BridgeEnd{&window, random_token()};
  const std::string source = bridge_source(end->token);

  // Only local pages of this origin get the bridge script, in their top frame only.
  const char* allow[] = {"korvane://localhost/*", nullptr};
  glib_ptr<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvane", nullptr);
  g_signal_connect_data(content, "script-message-with-reply-received::korvane", G_CALLBACK(on_message), end,
                        +[](gpointer data, GClosure*) { delete static_cast<BridgeEnd*>(data); },
                        static_cast<GConnectFlags>(0));
}

void guard_frames(Window& window) {
  g_signal_connect(window.webview(), "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace korvane::framework
