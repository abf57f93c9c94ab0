// The chat's HTTP requests besides the room list: a room's latest messages, its read mark and
// the start of a call. A refused request takes its French message from the platform's error
// code (chat_error); the read mark is fire-and-forget and ignores whatever comes back. A 401 on any
// of them is told to the client's `on_refused` (send_for_user), as for every request of the session.
#include <fmt/format.h>

#include <algorithm>

#include "ent_client/chat_error.hpp"
#include "ent_client/client.hpp"
#include "ent_client/percent_encode.hpp"
#include "ent_client/transport.hpp"
#include "json/record.hpp"

namespace korvane::ent_client {

namespace {

bool success(unsigned status) { return status >= 200 && status <= 299; }

// The body of an answer as text; a body that cannot be read counts as empty.
framework::Task<std::string> body_text(Answer& answer) {
  auto read = co_await read_body(answer);
  co_return read ? std::move(*read) : std::string();
}

}  // namespace

framework::Task<Result<std::vector<ChatMessage>>> EntClient::chat_messages(std::string room_id,
                                                                            std::uint32_t limit) const {
  auto address = url(fmt::format("/chat/rooms/{}/messages?limit={}", percent_encode(room_id), limit));
  if (!address) co_return std::unexpected(address.error());
  auto message = make_message("GET", *address);
  if (!message) co_return std::unexpected(message.error());
  auto sending = send_for_user(std::move(*message));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->status == 401) co_return std::unexpected(AppError::not_authenticated());
  std::string body = co_await body_text(*answer);
  if (!success(answer->status)) co_return std::unexpected(chat_error(answer->status, body));
  auto messages = json::read<std::vector<ChatMessage>>(body);
  if (!messages) co_return std::vector<ChatMessage>{};
  // The platform lists the newest first; the screen wants the newest last.
  std::reverse(messages->begin(), messages->end());
  co_return std::move(*messages);
}

framework::Task<Result<void>> EntClient::chat_mark_read(std::string room_id, std::int64_t seq) const {
  auto address = url(fmt::format("/chat/rooms/{}/read/{}", percent_encode(room_id), seq));
  if (!address) co_return std::unexpected(address.error());
  auto message = make_message("POST", *address);
  if (!message) co_return Result<void>{};
  // Marking a room read up to `seq` twice leaves it as once: a burst of live messages sends one mark per message, and
  // each may take an idle kept-alive connection instead of opening one of its own (and be sent again when that
  // connection was closed under it).
  reuse_connection(message->get());
  // The answer is read to its end and forgotten: a read mark never fails the caller, and a connection whose answer
  // was left half read is closed instead of kept for the next mark.
  auto sending = send_for_user(std::move(*message));
  auto answer = co_await std::move(sending);
  if (answer) (void)co_await body_text(*answer);
  co_return Result<void>{};
}

framework::Task<Result<CallTargets>> EntClient::chat_start_call(std::string room_id, bool voice_only) const {
  auto address = url(fmt::format("/chat/rooms/{}/call", percent_encode(room_id)));
  if (!address) co_return std::unexpected(address.error());
  auto message = make_message("POST", *address);
  if (!message) co_return std::unexpected(message.error());
  // Not marked: a call started twice would ring the room twice, so it always takes a new connection and is never
  // sent again.
  set_request_body(message->get(), "application/json", voice_only ? R"({"voiceOnly":true})" : R"({"voiceOnly":false})");

  auto sending = send_for_user(std::move(*message));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->status == 401) co_return std::unexpected(AppError::not_authenticated());
  std::string body = co_await body_text(*answer);
  if (!success(answer->status)) co_return std::unexpected(chat_error(answer->status, body));
  auto targets = json::read<CallTargets>(body);
  if (!targets) co_return std::unexpected(AppError::internal(targets.error().message));
  co_return std::move(*targets);
}

}  // namespace korvane::ent_client
