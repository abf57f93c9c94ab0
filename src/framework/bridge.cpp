#include "framework/bridge.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "framework/app.hpp"
#include "framework/bridge_script.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

namespace {

// How an answer reaches the page without the program ever making or keeping an engine of its own.
//
// WebKit hands each message over as a value of one JavaScript engine context of its own, which it makes when it
// needs one and lets go of after some 10 s without messages; a reply's value must belong to a live context. The
// reply and the engine objects are used only inside the message's handler, on the main thread, and nothing of them
// is kept past it:
// - an answer given while the handler runs (a refused call, the main-thread commands) is the reply's value, made in
//   the message's own context;
// - otherwise the handler replies null before it returns, and the answer, whenever it comes, goes through the pages'
//   mailbox (App::answer) to the bridge script of the asking page, which settles the call by its id.
// A reply kept until a later answer would keep its message's context, or need a context of the program's own beside
// WebKit's: the first tears an engine down at a moment WebKit did not choose, the second mixes two engines' strings,
// and either ends the process sooner or later.

// A message's handler while it runs: its reply and the message's context, both WebKit's, borrowed for that time.
// Main thread only.
struct Handling {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  bool answered = false;

  bool open() const { return reply != nullptr; }
  // The envelope goes to the page as its JSON text, parsed there: a value built here would reach the page as a copy
  // whose objects list their keys in an order of WebKit's, not in the order the answer was written.
  void reply_with(const std::string& envelope) {
    auto text = adopt(jsc_value_new_string(context, envelope.c_str()));
    webkit_script_message_reply_return_value(reply, text.get());
    answered = true;
  }
  // The handler's end: the call, unanswered yet, is told to wait for its answer through the mailbox.
  void close() {
    if (!answered) {
      auto later = adopt(jsc_value_new_null(context));
      webkit_script_message_reply_return_value(reply, later.get());
    }
    reply = nullptr;
    context = nullptr;
  }
};

// The page that made a call and the call's id there: its answer goes to that page only, never to one loaded since.
struct Asker {
  std::weak_ptr<App> app;
  Invoker page;
  std::string call;
};

Responder webkit_responder(std::shared_ptr<Handling> handling, Asker asker) {
  return Responder([handling = std::move(handling), asker = std::move(asker)](std::string envelope) {
    // While its handler runs, the page that asked is the one that sent the message: no check is needed.
    if (g_main_context_is_owner(g_main_context_default()) && handling->open())
      handling->reply_with(envelope);
    else if (auto app = asker.app.lock())
      app->answer(asker.page, asker.call, std::move(envelope));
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
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* end = static_cast<const BridgeEnd*>(data);
  Window* window = end->window;
  nlohmann::json message = parse_message(value);
  auto handling = std::make_shared<Handling>(Handling{reply, jsc_value_get_context(value)});
  struct Returning {
    Handling& handling;
    ~Returning() { handling.close(); }
  } returning{*handling};
  const auto field = [&](const char* key) { return message.is_object() ? message.find(key) : message.end(); };
  const auto token = field("token");
  const auto call = field("call");
  const bool named = call != message.end() && call->is_string();
  Asker asker{window->app().weak_from_this(), Invoker{window->label(), window->page()},
              named ? call->get<std::string>() : ""};
  Responder responder = webkit_responder(handling, std::move(asker));
  // Only the bridge script knows the secret, and it names every call.
  if (token == message.end() || *token != end->token || !named) {
    responder.reject_text("call refused: not from the window's own page");
    return TRUE;
  }
  message.erase(token);
  message.erase(field("call"));
  Caller caller{window->label(), window->label(), window->showing_local_page(), ""};
  if (!caller.local) {
    const char* uri = webkit_web_view_get_uri(window->webview());
    caller.url = uri ? uri : "";
  }
  window->app().dispatch(caller, message, std::move(responder));
  return TRUE;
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
