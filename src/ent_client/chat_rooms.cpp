// GET "/chat/rooms": the user's chat rooms. Lenient on purpose: anything but a readable
// 2xx answer is an empty list (401 excepted) that is not the platform's answer, and every
// step leaves a "[chat] " line on standard error, since a silently empty room list is the
// usual first sign of trouble.
#include <fmt/format.h>

#include <cstdio>

#include "ent_client/client.hpp"
#include "ent_client/answer_rule.hpp"
#include "ent_client/transport.hpp"
#include "json/record.hpp"

namespace korvane::ent_client {

namespace {

// One write per line, so that lines of concurrent requests never interleave.
void chat_line(const std::string& text) {
  std::string line = "[chat] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

framework::Task<Result<Fetched<std::vector<ChatRoom>>>> EntClient::fetch_chat_rooms() const {
  using Answer = Fetched<std::vector<ChatRoom>>;
  auto address = url("/chat/rooms");
  if (!address) co_return std::unexpected(address.error());
  chat_line(fmt::format("GET {}", address->href()));
  auto message = make_message("GET", *address);
  if (!message) co_return std::unexpected(message.error());
  auto sending = send_for_user(std::move(*message));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->status == 401) {
    chat_line("-> 401 (session non authentifiée pour /chat/rooms)");
    co_return std::unexpected(AppError::not_authenticated());
  }
  auto read = co_await read_body(*answer);
  std::string body = read ? std::move(*read) : std::string();
  std::string status = status_text(answer->status);
  if (answer->status < 200 || answer->status > 299) {
    chat_line(fmt::format("-> {}: {}", status, body));
    co_return Answer({}, /*answered=*/false);
  }
  auto rooms = json::read<std::vector<ChatRoom>>(body);
  if (!rooms) {
    chat_line(fmt::format("-> {} mais réponse illisible ({}) — corps: {}", status, rooms.error().message, body));
    co_return Answer({}, /*answered=*/false);
  }
  chat_line(fmt::format("-> {}, {} salon(s) : {}", status, rooms->size(), body));
  co_return Answer(std::move(*rooms), /*answered=*/true);
}

}  // namespace korvane::ent_client
