/*
 * Turns a platform answer's status, or the sign-in's cookie text, into a result or an AppError,
 * and formats a status with its registered reason phrase. The general rule and the sign-in rule
 * accept different ranges and treat 401 differently: one reads it as a lost session, the other as
 * a failed sign-in. Any status a rule does not accept becomes a Server error carrying that status.
 */
#include "ent_client/answer_rule.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace korvane::ent_client {

namespace {

AppError refused(unsigned status, std::string_view message) {
  // The status is narrowed to the 16 bits that AppError::server takes.
  return AppError::server(static_cast<std::uint16_t>(status), std::string(message));
}

}  // namespace

Result<void> check_status(unsigned status, std::string_view message) {
  // A 401 becomes NotAuthenticated rather than a Server error, so callers can tell a lost session
  // from a refusal.
  if (status == 401) return std::unexpected(AppError::not_authenticated());
  if (status >= 200 && status <= 299) return {};
  return std::unexpected(refused(status, message));
}

Result<void> check_login_status(unsigned status) {
  // Redirects pass here, so a 302 at sign-in counts as success, while 401 or 500 give Server with
  // the fixed sign-in message.
  if (status >= 200 && status <= 399) return {};
  return std::unexpected(refused(status, kLoginFailedMessage));
}

// An absent header counts the same as one lacking the cookie name: both give InvalidCredentials.
Result<void> check_login_cookie(const std::optional<std::string>& cookie_header) {
  // Anywhere in the text, names and values alike: the platform's own check is this loose.
  if (!cookie_header || cookie_header->find(kSessionCookieName) == std::string::npos)
    return std::unexpected(AppError::invalid_credentials());
  return {};
}

namespace {

// The HTTP status code registry (IANA), with its current phrases. libsoup's own table misses
// codes registered since RFC 2616 and keeps names the registry has since changed. 104 is left
// out (a temporary registration), and so are 306 and 418, which the registry holds as "(Unused)".
constexpr std::pair<unsigned, std::string_view> kStatusRegistry[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

std::string status_text(unsigned status) {
  std::string_view phrase = "<unknown status code>";
  // The whole table is scanned with no early exit, and since its codes are unique at most one
  // entry matches. 404 gives "404 Not Found"; 418, which the table lacks, gives "418 <unknown
  // status code>".
  for (const auto& [code, registered] : kStatusRegistry)
    if (code == status) phrase = registered;
  return fmt::format("{} {}", status, phrase);
}

}  // namespace korvane::ent_client
