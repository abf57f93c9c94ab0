// How a platform answer's status becomes a result, before any body is read.
//
//   check_status        the common rule: 2xx passes, 401 means no session, anything else is
//                       `Server` with the status and the operation's own French message.
//   check_login_status  the sign-in's rule: 200 to 399 pass, anything else (401 included) is
//                       `Server` "Échec de connexion".
//   check_login_cookie  a sign-in counts only when the Cookie header text for the server
//                       address carries "oneSessionId".
//   status_text         a status as chat texts and diagnostics show it: "404 Not Found".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/app_error.hpp"

namespace korvane::ent_client {

inline constexpr std::string_view kSessionCookieName = "oneSessionId";
inline constexpr std::string_view kLoginFailedMessage = "Échec de connexion";
inline constexpr std::string_view kProfileFailedMessage = "Impossible de récupérer le profil utilisateur";

Result<void> check_status(unsigned status, std::string_view message);
Result<void> check_login_status(unsigned status);
Result<void> check_login_cookie(const std::optional<std::string>& cookie_header);

// The code, a space and its standard reason phrase; the bare code when it has none.
std::string status_text(unsigned status);

}  // namespace korvane::ent_client
