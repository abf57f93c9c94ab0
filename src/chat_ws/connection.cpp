#include "chat_ws/connection.hpp"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "ent_client/transport.hpp"
#include "ent_client/trust_store.hpp"
#include "events/catalogue.hpp"
#include "framework/clock.hpp"
#include "framework/deadline.hpp"
#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::chat_ws {

using framework::adopt;
using framework::GErrorSlot;
using framework::gobj_ptr;

void log_line(std::string_view text) {
  std::string line = fmt::format("[chat-ws] {}\n", text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool valid_header_value(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

namespace {

// The chat's own HTTP session: the platform client's trust store, no proxy, no cookie jar,
// no user agent, no compression or extension, and no time-out on a connection that may stay
// silent for hours.
std::expected<gobj_ptr<SoupSession>, std::string> make_ws_session() {
  auto tls = ent_client::tls_database_from(ent_client::process_env);
  if (!tls) return std::unexpected(tls.error().text());
  auto direct = adopt(g_simple_proxy_resolver_new(nullptr, nullptr));
  auto session = adopt(static_cast<SoupSession*>(g_object_new(SOUP_TYPE_SESSION,  //
                                                              "timeout", 0u,      //
                                                              "idle-timeout", 0u,  //
                                                              "proxy-resolver", direct.get(), nullptr)));
  if (*tls) soup_session_set_tls_database(session.get(), tls->get());
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_WEBSOCKET_EXTENSION_MANAGER);
  return session;
}

// What the connection's signal handlers share, on the runtime thread: the read loop's inbox, the
// first error, and when the server was last heard of (which the silence's watch reads on the clock's
// thread, the test's own on a manual clock).
struct SignalData {
  Inbox::Sender inbox;
  std::string error;
  std::atomic<framework::Clock::time_point> heard = framework::clock().now();
};

void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
  auto* shared = static_cast<SignalData*>(data);
  shared->heard = framework::clock().now();
  // Binary frames are not ours; pings and pongs never reach here.
  if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
  shared->inbox.push({Incoming::Kind::Text, std::string(bytes, size)});
}

void on_pong(SoupWebsocketConnection*, GBytes*, gpointer data) {
  static_cast<SignalData*>(data)->heard = framework::clock().now();
}

// Ends the connection as a failed one once the server has not been heard of for `limit`. It looks
// once per `limit` at most, whatever the traffic: a burst of frames costs it nothing.
class SilenceWatch {
 public:
  SilenceWatch(SignalData& data, std::chrono::seconds limit) : data_(data), limit_(limit) { arm(limit_); }

 private:
  void arm(std::chrono::milliseconds after) {
    timer_ = framework::clock().call_after(after, [this] { look(); });
  }
  void look() {
    const auto silent =
        std::chrono::duration_cast<std::chrono::milliseconds>(framework::clock().now() - data_.heard.load());
    if (silent < limit_) return arm(limit_ - silent);
    data_.inbox.push({Incoming::Kind::Closed,
                      fmt::format("no frame and no pong from the server for {} seconds", limit_.count())});
  }

  SignalData& data_;
  std::chrono::seconds limit_;
  framework::Timer timer_;
};

void on_error(SoupWebsocketConnection*, GError* error, gpointer data) {
  auto* shared = static_cast<SignalData*>(data);
  if (shared->error.empty()) shared->error = error->message;
}

void on_closed(SoupWebsocketConnection* connection, gpointer data) {
  auto* shared = static_cast<SignalData*>(data);
  // The server's closing frame ends the connection as a close, whatever happens to the socket
  // afterwards: a server may reset it before reading our answer, and libsoup then reports a
  // read error after the close code. Without that frame, the connection was dropped.
  std::string failure;
  if (soup_websocket_connection_get_close_code(connection) == 0)
    failure = shared->error.empty() ? "Connection reset without closing handshake" : shared->error;
  shared->inbox.push({Incoming::Kind::Closed, std::move(failure)});
}

// Sends the queued frames in order until the queue closes or the connection stops taking
// them, and tells each frame's sender once libsoup has taken it (libsoup writes it to the socket
// when it can; a connection that ends first loses it). A failed send ends the writer
// silently; `send` then reports the chat offline. Frames left unsent when the writer ends
// answer their senders false.
framework::Task<void> writer(gobj_ptr<SoupWebsocketConnection> connection, OutgoingQueue::Receiver queue) {
  const auto open = [&] { return soup_websocket_connection_get_state(connection.get()) == SOUP_WEBSOCKET_STATE_OPEN; };
  while (auto frame = co_await queue.next()) {
    if (!open()) break;
    soup_websocket_connection_send_text(connection.get(), frame->text.c_str());
    // A socket that refuses the frame closes the connection there and then.
    if (!open()) break;
    frame->handed.push(true);
  }
}

// Lets go of a connection: our handlers leave, and a connection still open is closed and kept
// alive until libsoup has finished closing it.
void release(gobj_ptr<SoupWebsocketConnection> connection, SignalData* data) {
  g_signal_handlers_disconnect_by_data(connection.get(), data);
  delete data;
  if (soup_websocket_connection_get_state(connection.get()) == SOUP_WEBSOCKET_STATE_CLOSED) return;
  SoupWebsocketConnection* keep = connection.release();
  g_signal_connect(keep, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer) { g_object_unref(c); }),
                   nullptr);
  if (soup_websocket_connection_get_state(keep) == SOUP_WEBSOCKET_STATE_OPEN)
    soup_websocket_connection_close(keep, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
}

}  // namespace

void end_for_session(const Inbox::Sender& inbox) { inbox.push_ahead({Incoming::Kind::SessionChanged, {}}); }

framework::Task<ListenResult> read_loop(Inbox::Receiver& inbox, Peer& peer) {
  ReadLoopState state;
  const EmitFn emit = [&peer](std::string_view event, std::string payload) { peer.emit(event, std::move(payload)); };
  while (auto item = co_await inbox.next()) {
    switch (item->kind) {
      case Incoming::Kind::Text:
        if (auto call = dispatch_frame(item->text, state, emit)) {
          framework::Task<void> announced = peer.call_started(std::move(*call), state);
          co_await std::move(announced);
        }
        break;
      case Incoming::Kind::Closed:
        if (item->text.empty()) co_return ListenEnd::ServerClosed;
        co_return std::unexpected(std::move(item->text));
      case Incoming::Kind::SessionChanged:
        co_return ListenEnd::SessionChanged;
    }
  }
  co_return ListenEnd::ServerClosed;
}

framework::Task<ListenResult> listen(Peer& peer, std::string server_url, std::string cookie, KeepAlive keep_alive) {
  auto address = ws_url(server_url);
  if (!address) co_return std::unexpected(address.error());
  if (!valid_header_value(cookie)) co_return std::unexpected(std::string("failed to parse header value"));
  auto session = make_ws_session();
  if (!session) co_return std::unexpected(session.error());

  GErrorSlot uri_error;
  framework::guri_ptr uri(g_uri_parse(address->c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), uri_error.out()));
  if (!uri) co_return std::unexpected(uri_error.message());
  auto message = adopt(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
  uri.reset();
  if (!message) co_return std::unexpected(fmt::format("invalid WebSocket address: {}", *address));
  soup_message_headers_append(soup_message_get_request_headers(message.get()), "Cookie", cookie.c_str());

  // The opening has a time-out of its own: a server that accepts and never answers must not keep
  // the gateway from trying again. Once open, the connection is pinged instead (KeepAlive).
  framework::Deadline handshake(kHandshakeDeadline);
  auto connected = co_await framework::async_call([&](GAsyncReadyCallback done, gpointer data) {
    soup_session_websocket_connect_async(session->get(), message.get(), nullptr, nullptr, G_PRIORITY_DEFAULT,
                                         handshake.cancellable(), done, data);
  });
  GErrorSlot error;
  SoupWebsocketConnection* opened =
      soup_session_websocket_connect_finish(session->get(), connected.get(), error.out());
  if (!opened && handshake.expired())
    co_return std::unexpected(
        fmt::format("no answer to the WebSocket handshake within {} seconds", kHandshakeDeadline.count()));
  if (!opened) {
    if (soup_message_get_status(message.get()) == SOUP_STATUS_UNAUTHORIZED) peer.handshake_refused();
    co_return std::unexpected(error.message());
  }
  auto connection = adopt(opened);
  // Frames as large as the platform's answers may be: libsoup's default of 128 KiB fails a
  // teacher's room list. A larger frame fails the connection with libsoup's error.
  soup_websocket_connection_set_max_incoming_payload_size(connection.get(), ent_client::kMaxBodySize);
  log_line(fmt::format("connecté à {}", *address));

  auto inbox_ends = Inbox::make();
  Inbox::Sender inbox_sender = std::move(inbox_ends.first);
  Inbox::Receiver inbox = std::move(inbox_ends.second);
  auto* signals = new SignalData{inbox_sender, {}};
  g_signal_connect(connection.get(), "message", G_CALLBACK(on_message), signals);
  g_signal_connect(connection.get(), "error", G_CALLBACK(on_error), signals);
  g_signal_connect(connection.get(), "closed", G_CALLBACK(on_closed), signals);
  g_signal_connect(connection.get(), "pong", G_CALLBACK(on_pong), signals);
  // libsoup sends the pings and answers the server's own.
  soup_websocket_connection_set_keepalive_interval(connection.get(), static_cast<guint>(keep_alive.ping_every.count()));
  auto silence = std::make_unique<SilenceWatch>(*signals, keep_alive.silence_limit);

  auto queue_ends = OutgoingQueue::make();
  const auto stop_writer = queue_ends.second.stopper();
  peer.gateway().attach(std::move(queue_ends.first));
  framework::Task<void> writing = writer(connection, std::move(queue_ends.second));
  framework::spawn(std::move(writing));
  events::emit(peer, events::chat_connection, true);
  peer.watch_session([inbox_sender] { end_for_session(inbox_sender); });

  framework::Task<ListenResult> reading = read_loop(inbox, peer);
  ListenResult outcome = co_await std::move(reading);

  silence.reset();
  peer.unwatch_session();
  peer.gateway().detach();
  stop_writer.stop();
  events::emit(peer, events::chat_connection, false);
  release(std::move(connection), signals);
  co_return outcome;
}

}  // namespace korvane::chat_ws
