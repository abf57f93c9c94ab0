#include "commands/chat.hpp"

namespace korvane::commands {

framework::Task<Result<std::vector<ent_client::ChatRoom>>> chat_rooms(std::shared_ptr<session::SessionState> state) {
  auto client = state->client();
  if (!client) co_return std::unexpected(client.error());
  auto rooms = client->chat_rooms();
  co_return co_await std::move(rooms);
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

framework::Task<Result<void>> chat_send(ChatSendArgs args, std::shared_ptr<chat_ws::ChatGateway> gateway) {
  const nlohmann::json frame = {{"action", "send"}, {"roomId", args.room_id}, {"body", args.body}};
  auto receipt = gateway->send(frame);
  if (!receipt) co_return std::unexpected(AppError::internal(kChatOfflineText));
  // Answered only once the frame is on the socket: the page clears its composer on success,
  // so a frame that the connection's end left unsent must come back as offline.
  framework::Task<bool> handing = receipt->handed();
  if (!co_await std::move(handing)) co_return std::unexpected(AppError::internal(kChatOfflineText));
  co_return Result<void>{};
}

}  // namespace korvane::commands
