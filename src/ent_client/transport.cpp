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

void reuse_connection(SoupMessage* message) { soup_message_add_flags(message, SOUP_MESSAGE_IDEMPOTENT); }

namespace {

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
  auto result = co_await framework::async_call([&](GAsyncReadyCallback done, gpointer data) {
    soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, deadline->cancellable(), done, data);
  });
  GErrorSlot error;
  GInputStream* stream = soup_session_send_finish(session.get(), result.get(), error.out());
  if (!stream) co_return std::unexpected(failed(error, deadline));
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
