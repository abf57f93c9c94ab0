#include "ent_client/answer_rule.hpp"

#include <libsoup/soup.h>

#include <string_view>

#include <fmt/format.h>

namespace korvane::ent_client {

namespace {

AppError refused(unsigned status, std::string_view message) {
  return AppError::server(static_cast<std::uint16_t>(status), std::string(message));
}

}  // namespace

Result<void> check_status(unsigned status, std::string_view message) {
  if (status == 401) return std::unexpected(AppError::not_authenticated());
  if (status >= 200 && status <= 299) return {};
  return std::unexpected(refused(status, message));
}

Result<void> check_login_status(unsigned status) {
  if (status >= 200 && status <= 399) return {};
  return std::unexpected(refused(status, kLoginFailedMessage));
}

Result<void> check_login_cookie(const std::optional<std::string>& cookie_header) {
  // Anywhere in the text, names and values alike: the platform's own check is this loose.
  if (!cookie_header || cookie_header->find(kSessionCookieName) == std::string::npos)
    return std::unexpected(AppError::invalid_credentials());
  return {};
}

std::string status_text(unsigned status) {
  // libsoup knows the registered phrases; for any other code it answers "Unknown Error".
  std::string_view phrase = soup_status_get_phrase(status);
  if (phrase.empty() || phrase == "Unknown Error") phrase = "<unknown status code>";
  return fmt::format("{} {}", status, phrase);
}

}  // namespace korvane::ent_client
