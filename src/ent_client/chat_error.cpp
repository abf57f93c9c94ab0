/*
 * Maps a chat refusal to a Server error. A JSON body whose "error" text matches a known code gets
 * that code's sentence; any other body gets a sentence naming the status through status_text, so a
 * 503 reads "(503 Service Unavailable)".
 */
#include "ent_client/chat_error.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ent_client/answer_rule.hpp"

namespace korvane::ent_client {

namespace {

struct KnownCode {
  std::string_view code;
  std::string_view message;
};

constexpr KnownCode kKnownCodes[] = {
    {"chat.forbidden", "Vous n'êtes pas membre de cette conversation."},
    {"chat.room.notfound", "Cette conversation n'existe plus."},
    {"chat.matrix.notconfigured", "La visioconférence n'est pas configurée sur cet ENT."},
};

// The refusal's code, when the body is a JSON object whose "error" is a text.
std::optional<std::string> refusal_code(std::string_view body) {
  // With exceptions off, a body that is not JSON parses to a discarded value, which is no object
  // and so yields no code.
  auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("error");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

AppError chat_error(std::uint16_t status, std::string_view body) {
  if (auto code = refusal_code(body)) {
    for (const KnownCode& known : kKnownCodes)
      if (*code == known.code) return AppError::server(status, std::string(known.message));
  }
  return AppError::server(status,
                          fmt::format("La messagerie instantanée a refusé la demande ({}).", status_text(status)));
}

}  // namespace korvane::ent_client
