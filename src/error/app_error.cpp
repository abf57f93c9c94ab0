/*
 * Builds the French display text of each error kind, adding the kind's own text after its label,
 * and sends an error to JSON as that one message string.
 */
#include "error/app_error.hpp"

#include <nlohmann/json.hpp>

namespace korvane {

std::string AppError::message() const {
  switch (kind_) {
    case Kind::NotAuthenticated:
      return "Aucune session active";
    case Kind::InvalidCredentials:
      return "Identifiants invalides";
    case Kind::Network:
      return "Erreur réseau: " + text_;
    case Kind::Server:
      return "Erreur du serveur Korvane (" + std::to_string(status_) + "): " + text_;
    case Kind::Config:
      return "Configuration invalide: " + text_;
    case Kind::SecureStorage:
      return "Erreur de stockage sécurisé: " + text_;
    case Kind::Internal:
      return "Erreur interne: " + text_;
  }
  // Reached only when kind_ holds a value outside the enumerators; the bare text is answered then.
  return text_;
}

void to_json(nlohmann::json& out, const AppError& error) { out = error.message(); }

}  // namespace korvane
