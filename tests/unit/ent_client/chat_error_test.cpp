// How a refused chat request becomes the sentence the user reads.
#include <gtest/gtest.h>

#include "ent_client/chat_error.hpp"

namespace korvane::ent_client {
namespace {

// Every case must give a server-kind error carrying the given status; only the sentence varies. A
// known code is recognised only when the whole body is a JSON object whose "error" member is a
// string equal to it. Extra members do not matter, and the status does not gate the match: 400
// with the not-found code still gives its sentence. A wrong case, a trailing space, a number,
// another key, an array, text after the object, HTML, an empty body or an unknown code all fall
// back to the generic sentence with the status text.
TEST(ChatError, CodesAndFallback) {
  struct Case {
    std::uint16_t status;
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {403, R"({"error":"chat.forbidden"})", "Vous n'êtes pas membre de cette conversation."},
      {404, R"({"error":"chat.room.notfound"})", "Cette conversation n'existe plus."},
      {400, R"({"error":"chat.room.notfound","detail":1})", "Cette conversation n'existe plus."},
      {501, R"({"error":"chat.matrix.notconfigured"})", "La visioconférence n'est pas configurée sur cet ENT."},
      // Exact comparison: case and length count.
      {403, R"({"error":"CHAT.FORBIDDEN"})", "La messagerie instantanée a refusé la demande (403 Forbidden)."},
      {403, R"({"error":"chat.forbidden "})", "La messagerie instantanée a refusé la demande (403 Forbidden)."},
      {403, R"({"error":403})", "La messagerie instantanée a refusé la demande (403 Forbidden)."},
      {403, R"({"code":"chat.forbidden"})", "La messagerie instantanée a refusé la demande (403 Forbidden)."},
      {403, R"(["chat.forbidden"])", "La messagerie instantanée a refusé la demande (403 Forbidden)."},
      {403, R"({"error":"chat.forbidden"} x)", "La messagerie instantanée a refusé la demande (403 Forbidden)."},
      {503, "<html><body>Maintenance</body></html>",
       "La messagerie instantanée a refusé la demande (503 Service Unavailable)."},
      {500, "", "La messagerie instantanée a refusé la demande (500 Internal Server Error)."},
      {599, "{}", "La messagerie instantanée a refusé la demande (599 <unknown status code>)."},
  };
  for (const Case& c : cases) {
    AppError error = chat_error(c.status, c.body);
    EXPECT_EQ(error.kind(), AppError::Kind::Server) << c.body;
    EXPECT_EQ(error.status(), c.status) << c.body;
    EXPECT_EQ(error.text(), c.message) << c.status << " " << c.body;
  }
}

// text() gives the sentence alone, while message() adds the generic server prefix with the bare
// number before it.
TEST(ChatError, TheDisplayTextPutsTheBareStatusFirst) {
  EXPECT_EQ(chat_error(403, R"({"error":"chat.forbidden"})").message(),
            "Erreur du serveur Korvane (403): Vous n'êtes pas membre de cette conversation.");
}

}  // namespace
}  // namespace korvane::ent_client
