/*
 * Checks that each AppError factory gives an exact French message, made of a fixed prefix and the
 * detail with nothing trimmed. It also checks that converting an error to JSON gives a single
 * string holding that message.
 */
#include "error/app_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace korvane {
namespace {

TEST(AppError, MessagesAreExact) {
  struct Case {
    AppError error;
    const char* message;
  };
  const Case cases[] = {
      {AppError::not_authenticated(), "Aucune session active"},
      {AppError::invalid_credentials(), "Identifiants invalides"},
      {AppError::network("connexion refusée"), "Erreur réseau: connexion refusée"},
      {AppError::network(""), "Erreur réseau: "},
      {AppError::server(404, ""), "Erreur du serveur Korvane (404): "},
      {AppError::server(503, "Échec de connexion"), "Erreur du serveur Korvane (503): Échec de connexion"},
      {AppError::config("URL du serveur invalide: x"), "Configuration invalide: URL du serveur invalide: x"},
      {AppError::secure_storage("locked"), "Erreur de stockage sécurisé: locked"},
      {AppError::internal(" two\nlines "), "Erreur interne:  two\nlines "},
  };
  // The prefix stays even when the detail is empty. Leading, trailing and embedded whitespace in
  // the detail passes through untouched, as the empty network and server cases and the internal
  // case show.
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(AppError, SerialisesAsOneJsonString) {
  EXPECT_EQ(nlohmann::json(AppError::not_authenticated()).dump(), "\"Aucune session active\"");
  // Quotes and line breaks are escaped by the writer and come back unchanged.
  nlohmann::json j = AppError::internal("a \"quoted\"\nline");
  // The dump escapes the quote and the newline once each, so the C++ literal needs a doubled
  // backslash for every escape.
  EXPECT_EQ(j.dump(), "\"Erreur interne: a \\\"quoted\\\"\\nline\"");
  EXPECT_EQ(nlohmann::json::parse(j.dump()).get<std::string>(), "Erreur interne: a \"quoted\"\nline");
}

}  // namespace
}  // namespace korvane
