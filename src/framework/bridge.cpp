#include "framework/bridge.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.hpp"
#include "framework/bridge_script.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::framework {

namespace {

// How an answer reaches the page without the program ever making or keeping an engine of its own.
//
// WebKit hands each message over as a value of one JavaScript engine context of its own, which it makes when it
// needs one and lets go of after some 10 s without messages, and a reply's answer must be a value of a live context.
// Engine objects are used only inside the handler or the completion in which WebKit handed them over, on the main
// thread, and nothing of them is kept past it:
// - an answer given while its message's handler runs (a refused call, the main-thread commands) is made in that
//   message's context;
// - a later one (a task on the runtime, a command that answers after its handler) waits for a trivial evaluation in
//   its page, and is made, with every other answer waiting for that page, in the context of the evaluation's result
//   inside its completion.
// A reply that kept its message's context, or a context of the program's own beside WebKit's, would mix two engines'
// strings and tear an engine down at a moment WebKit did not choose; either ends the process sooner or later.

// The WebKit side of one call: touched on the main thread only, and released there.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  // The message's context while its handler runs, borrowed from WebKit for that time; null before and after.
  JSCContext* handed = nullptr;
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

  Window* window() const {
    auto owner = app.lock();
    return owner ? owner->window_showing(page) : nullptr;
  }
};

// The envelope goes to the page as its JSON text, parsed there: a value built here would reach the page as a copy
// whose objects list their keys in an order of WebKit's, not in the order the answer was written.
void answer_in(JSCContext* context, WebKitScriptMessageReply* reply, const std::string& envelope) {
  auto text = adopt(jsc_value_new_string(context, envelope.c_str()));
  webkit_script_message_reply_return_value(reply, text.get());
}

// The answers of one window that came after their handlers, waiting for a context of WebKit's.
class LateAnswers : public std::enable_shared_from_this<LateAnswers> {
 public:
  // Main thread.
  void add(std::shared_ptr<PendingReply> pending, Asker asker, std::string envelope) {
    waiting_.push_back({std::move(pending), std::move(asker), std::move(envelope)});
    if (!asking_) ask();
  }

 private:
  struct Waiting {
    std::shared_ptr<PendingReply> pending;
    Asker asker;
    std::string envelope;
  };
  // An evaluation whose result brings no context (the page went meanwhile) is tried again this many times before the
  // answers still waiting are given up; their page then sees its call fail.
  static constexpr int kTries = 3;

  void ask() {
    // An answer whose page has gone is dropped; the others are all for the page the window shows.
    std::erase_if(waiting_, [](const Waiting& w) { return w.asker.window() == nullptr; });
    if (waiting_.empty()) return;
    asking_ = true;
    auto* self = new std::shared_ptr<LateAnswers>(shared_from_this());
    webkit_web_view_evaluate_javascript(
        waiting_.front().asker.window()->webview(), "undefined", -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<LateAnswers>> self(static_cast<std::shared_ptr<LateAnswers>*>(data));
          auto value = adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
          (*self)->answer(value ? jsc_value_get_context(value.get()) : nullptr);
        },
        self);
  }

  // Inside the evaluation's completion: `context` is WebKit's, or null when the evaluation brought none.
  void answer(JSCContext* context) {
    asking_ = false;
    if (!context) {
      if (++failures_ < kTries) return ask();
      failures_ = 0;
      waiting_.clear();
      return;
    }
    failures_ = 0;
    for (auto& w : std::exchange(waiting_, {}))
      if (w.asker.window()) answer_in(context, w.pending->reply, w.envelope);
  }

  std::vector<Waiting> waiting_;
  bool asking_ = false;
  int failures_ = 0;
};

Responder webkit_responder(WebKitScriptMessageReply* reply, Asker asker, std::shared_ptr<PendingReply>& pending,
                           std::shared_ptr<LateAnswers> late) {
  pending = std::make_shared<PendingReply>();
  pending->reply = webkit_script_message_reply_ref(reply);
  return Responder([pending, asker = std::move(asker), late = std::move(late)](std::string envelope) {
    auto answer = [pending, asker, late, envelope = std::move(envelope)]() mutable {
      if (!asker.window()) return;
      if (pending->handed)
        answer_in(pending->handed, pending->reply, envelope);
      else
        late->add(std::move(pending), std::move(asker), std::move(envelope));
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
  std::shared_ptr<LateAnswers> late = std::make_shared<LateAnswers>();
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
  std::shared_ptr<PendingReply> pending;
  Responder responder = webkit_responder(
      reply, Asker{window->app().weak_from_this(), Invoker{window->label(), window->page()}}, pending, end->late);
  // Whatever answers before this handler returns is made in the message's own context.
  pending->handed = jsc_value_get_context(value);
  struct Returning {
    PendingReply& pending;
    ~Returning() { pending.handed = nullptr; }
  } returning{*pending};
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
