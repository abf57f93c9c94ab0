#include "ent_client/transport.hpp"

#include <fmt/format.h>

#include "ent_client/http_settings.hpp"
#include "framework/runtime.hpp"

namespace korvane::ent_client {

using framework::adopt;
using framework::GErrorSlot;
using framework::gobj_ptr;

Result<gobj_ptr<SoupMessage>> make_message(const char* method, const url::Url& address) {
  if (address.scheme() != "http" && address.scheme() != "https")
    return std::unexpected(AppError::network(fmt::format("URL scheme is not allowed: {}", address.scheme())));
  GErrorSlot error;
  framework::guri_ptr uri(g_uri_parse(address.href().c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), error.out()));
  if (!uri) return std::unexpected(AppError::network(error.message()));
  auto message = adopt(soup_message_new_from_uri(method, uri.get()));
  if (!message) return std::unexpected(AppError::network(fmt::format("invalid request address: {}", address.href())));
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  return message;
}

void reuse_connection(SoupMessage* message) {
  // The metrics tell, after a failure, whether the connection was already open and whether any
  // of an answer had come back.
  soup_message_add_flags(message,
                         static_cast<SoupMessageFlags>(SOUP_MESSAGE_IDEMPOTENT | SOUP_MESSAGE_COLLECT_METRICS));
}

namespace {

// The body given to set_request_body, kept on the message for a second sending: libsoup reads a
// request's body stream once.
GQuark body_quark() { return g_quark_from_static_string("korvane-request-body"); }

}  // namespace

void set_request_body(SoupMessage* message, const char* content_type, std::string_view body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(message, content_type, bytes);
  g_object_set_qdata_full(G_OBJECT(message), body_quark(), bytes, reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

namespace {

// Whether a marked request that failed before its answer's head met a kept-alive connection
// closed under it: it was written over a connection that was already open (a new one has a
// connection start), and nothing of an answer, not a byte of a status line, came back. A time-out,
// the deadline or a cancellation is not such a close.
bool closed_under_it(SoupMessage* message, const GError* error) {
  if (!soup_message_query_flags(message, SOUP_MESSAGE_IDEMPOTENT)) return false;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return false;
  SoupMessageMetrics* metrics = soup_message_get_metrics(message);
  return metrics && soup_message_metrics_get_request_start(metrics) != 0 &&
         soup_message_metrics_get_connect_start(metrics) == 0 &&
         soup_message_metrics_get_response_start(metrics) == 0 &&
         soup_message_metrics_get_response_header_bytes_received(metrics) == 0;
}

// The same request, to be sent on a new connection: its method, address, flags and body. Null
// when its body was not set through set_request_body and so cannot be sent again.
gobj_ptr<SoupMessage> second_sending(SoupMessage* sent) {
  SoupMessageHeaders* headers = soup_message_get_request_headers(sent);
  auto* body = static_cast<GBytes*>(g_object_get_qdata(G_OBJECT(sent), body_quark()));
  if (!body && soup_message_headers_get_content_length(headers) > 0) return {};
  auto again = adopt(soup_message_new_from_uri(soup_message_get_method(sent), soup_message_get_uri(sent)));
  soup_message_set_flags(again.get(),
                         static_cast<SoupMessageFlags>(soup_message_get_flags(sent) | SOUP_MESSAGE_NEW_CONNECTION));
  if (body) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    set_request_body(again.get(), soup_message_headers_get_one(headers, "Content-Type"), std::string_view(data, size));
  }
  return again;
}

AppError timed_out() {
  return AppError::network(fmt::format("no complete answer within {} seconds", kRequestDeadline.count()));
}

// What a failed step of a request gives: its own error, or the deadline's when that cut it.
AppError failed(const GErrorSlot& error, const std::optional<framework::Deadline>& deadline) {
  return deadline && deadline->expired() ? timed_out() : AppError::network(error.message());
}

}  // namespace

framework::Task<Result<Answer>> send(gobj_ptr<SoupSession> session, gobj_ptr<SoupMessage> message) {
  // Silence is bounded by the session's I/O time-out; this bounds a platform that keeps
  // answering a byte at a time.
  std::optional<framework::Deadline> deadline(std::in_place, kRequestDeadline);
  GInputStream* stream = nullptr;
  for (bool first = true;; first = false) {
    auto result = co_await framework::async_call([&](GAsyncReadyCallback done, gpointer data) {
      soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, deadline->cancellable(), done, data);
    });
    GErrorSlot error;
    stream = soup_session_send_finish(session.get(), result.get(), error.out());
    if (stream) break;
    if (first && !deadline->expired() && closed_under_it(message.get(), error.get())) {
      if (auto again = second_sending(message.get())) {
        message = std::move(again);
        continue;
      }
    }
    co_return std::unexpected(failed(error, deadline));
  }
  Answer answer;
  answer.status = soup_message_get_status(message.get());
  answer.message = std::move(message);
  answer.body = BodyStream(stream);
  answer.deadline = std::move(deadline);
  co_return answer;
}

namespace {

GCancellable* cancellable_of(const Answer& answer) {
  return answer.deadline ? answer.deadline->cancellable() : nullptr;
}

AppError too_large() {
  return AppError::network(fmt::format("response body larger than {} bytes", kMaxBodySize));
}

// Waits for the close of a body read to its end: the connection is idle again afterwards.
framework::Task<void> close_body(Answer& answer) {
  auto stream = framework::adopt(answer.body.release());
  if (!stream) co_return;
  auto closed = co_await framework::async_call([&](GAsyncReadyCallback done, gpointer data) {
    g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, done, data);
  });
  g_input_stream_close_finish(stream.get(), closed.get(), nullptr);
}

}  // namespace

framework::Task<Result<std::string>> read_body(Answer& answer) {
  constexpr gsize kChunk = 64 * 1024;
  std::string body;
  SoupMessageHeaders* headers = soup_message_get_response_headers(answer.message.get());
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(headers) > static_cast<goffset>(kMaxBodySize)) {
    framework::abandon(answer.body);
    co_return std::unexpected(too_large());
  }
  GInputStream* stream = answer.body.get();
  while (true) {
    auto result = co_await framework::async_call([&](GAsyncReadyCallback done, gpointer data) {
      g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, cancellable_of(answer), done, data);
    });
    GErrorSlot error;
    framework::gbytes_ptr bytes(g_input_stream_read_bytes_finish(stream, result.get(), error.out()));
    if (!bytes) co_return std::unexpected(failed(error, answer.deadline));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    if (size == 0) {
      // The next request of the caller, sent at once, can then go over the same connection.
      co_await close_body(answer);
      break;
    }
    if (body.size() + size > kMaxBodySize) {
      framework::abandon(answer.body);
      co_return std::unexpected(too_large());
    }
    body.append(data, size);
  }
  co_return body;
}

framework::Task<void> finish_body(Answer& answer) {
  // Only a body read to its end gives the connection back. A long body is not worth reading for
  // that, nor one that failed: those give the connection up.
  constexpr gsize kChunk = 16 * 1024;
  constexpr int kMostChunks = 64;
  GInputStream* stream = answer.body.get();
  if (!stream) co_return;
  for (int i = 0; i < kMostChunks; ++i) {
    auto result = co_await framework::async_call([&](GAsyncReadyCallback done, gpointer data) {
      g_input_stream_skip_async(stream, kChunk, G_PRIORITY_DEFAULT, cancellable_of(answer), done, data);
    });
    const gssize skipped = g_input_stream_skip_finish(stream, result.get(), nullptr);
    if (skipped == 0) {
      co_await close_body(answer);
      co_return;
    }
    if (skipped < 0) break;
  }
  framework::abandon(answer.body);
}

}  // namespace korvane::ent_client
