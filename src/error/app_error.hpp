// AppError: the one error type of every command and of the platform client,
// session and settings. Its only outward form is its French message.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace korvane {

class AppError {
 public:
  enum class Kind : std::uint8_t {
    NotAuthenticated,
    InvalidCredentials,
    Network,
    Server,
    Config,
    SecureStorage,
    Internal,
  };

  static AppError not_authenticated() { return AppError(Kind::NotAuthenticated); }
  static AppError invalid_credentials() { return AppError(Kind::InvalidCredentials); }
  // The HTTP client's failures (sending, building the client, decoding an answer).
  static AppError network(std::string text) { return AppError(Kind::Network, std::move(text)); }
  static AppError server(std::uint16_t status, std::string text) {
    AppError e(Kind::Server, std::move(text));
    e.status_ = status;
    return e;
  }
  // YAML errors, invalid server addresses, no configuration folder.
  static AppError config(std::string text) { return AppError(Kind::Config, std::move(text)); }
  // Keyring errors.
  static AppError secure_storage(std::string text) { return AppError(Kind::SecureStorage, std::move(text)); }
  // JSON, file and framework errors.
  static AppError internal(std::string text) { return AppError(Kind::Internal, std::move(text)); }

  Kind kind() const { return kind_; }
  // The kind's own text (empty for the kinds without one).
  const std::string& text() const { return text_; }
  std::uint16_t status() const { return status_; }

  // The display text; the only text form of an error.
  std::string message() const;

  bool operator==(const AppError&) const = default;

 private:
  explicit AppError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::uint16_t status_ = 0;
};

// An error leaves for the front end as one JSON string: its message.
void to_json(nlohmann::json& out, const AppError& error);

template <class T>
using Result = std::expected<T, AppError>;

}  // namespace korvane
