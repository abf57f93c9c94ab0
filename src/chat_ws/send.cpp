#include "chat_ws/send.hpp"

#include "chat_ws/frames.hpp"

namespace korvane::chat_ws {

framework::Task<Result<void>> chat_send(ChatSendArgs args, std::shared_ptr<ChatGateway> gateway) {
  auto receipt = gateway->send(send_frame(std::move(args.room_id), std::move(args.body)));
  if (!receipt) co_return std::unexpected(AppError::internal(kChatOfflineText));
  // Answered only once the writer has handed the frame to the WebSocket library: the page clears
  // its composer on success, so a frame that the connection's end left in our queue comes back
  // as offline. One the library still held when the connection ended is lost unreported.
  framework::Task<bool> handing = receipt->handed();
  if (!co_await std::move(handing)) co_return std::unexpected(AppError::internal(kChatOfflineText));
  co_return Result<void>{};
}

}  // namespace korvane::chat_ws
