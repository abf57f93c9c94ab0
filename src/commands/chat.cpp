/*
 * Runs three chat commands on the session's HTTP client. Each one first asks the state for a
 * client and answers its error when there is none. Otherwise it awaits the client's request and
 * passes the result or the error through.
 */
#include "commands/chat.hpp"

namespace korvane::commands {

framework::Task<Result<ChatRoomList>> chat_rooms(std::shared_ptr<session::SessionState> state) {
  auto client = state->client();
  if (!client) co_return std::unexpected(client.error());
  auto asking = client->fetch_chat_rooms();
  auto rooms = co_await std::move(asking);
  if (!rooms) co_return std::unexpected(rooms.error());
  // The value and the answered flag are both kept, so the screen can tell an unanswered list from
  // an empty one.
  co_return ChatRoomList{std::move(rooms->value), rooms->answered};
}

framework::Task<Result<std::vector<ent_client::ChatMessage>>> chat_messages(
    ChatMessagesArgs args, std::shared_ptr<session::SessionState> state) {
  auto client = state->client();
  if (!client) co_return std::unexpected(client.error());
  auto messages = client->chat_messages(std::move(args.room_id), args.limit);
  co_return co_await std::move(messages);
}

framework::Task<Result<void>> chat_mark_read(ChatMarkReadArgs args, std::shared_ptr<session::SessionState> state) {
  auto client = state->client();
  if (!client) co_return std::unexpected(client.error());
  auto marking = client->chat_mark_read(std::move(args.room_id), args.seq);
  co_return co_await std::move(marking);
}

}  // namespace korvane::commands
