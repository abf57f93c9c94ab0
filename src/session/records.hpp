// The session's two records: what the front end is told about the signed-in session,
// and the copy kept in the desktop keyring.
#pragma once

#include <compare>
#include <optional>
#include <string>

#include "ent_client/records.hpp"
#include "json/describe.hpp"

namespace korvane::session {

// The answer of sign-in and of the session queries: the server address exactly as the
// user typed it, and the profile.
struct SessionInfo {
  std::string server_url;
  ent_client::UserInfo user;

  bool operator==(const SessionInfo&) const = default;
};

constexpr auto describe(json::Tag<SessionInfo>) {
  return json::record<SessionInfo>("SessionInfo",  //
                                   json::required("server_url", &SessionInfo::server_url),
                                   json::required("user", &SessionInfo::user));
}

// A user of the program: the platform, as its address was typed at sign-in, and the user's id
// there. What is kept of one user (a ringing call, the window "call", the poller's memory) is
// theirs by this key. The ringing call and the window go when their user is no longer the one
// signed in, and stay through a restore of that user's session; the poller's memory stays for
// the life of the process, for when the user comes back.
struct Account {
  std::string server_url;
  std::string user_id;

  auto operator<=>(const Account&) const = default;
};

inline Account account_of(const SessionInfo& session) { return Account{session.server_url, session.user.userId}; }
inline std::optional<Account> account_of(const std::optional<SessionInfo>& session) {
  if (!session) return std::nullopt;
  return account_of(*session);
}

// The keyring copy: the server address as typed at sign-in and the Cookie header text
// of the session (pairs joined by "; ").
struct PersistedSession {
  std::string server_url;
  std::string cookie;

  bool operator==(const PersistedSession&) const = default;
};

constexpr auto describe(json::Tag<PersistedSession>) {
  return json::record<PersistedSession>("PersistedSession",  //
                                        json::required("server_url", &PersistedSession::server_url),
                                        json::required("cookie", &PersistedSession::cookie));
}

}  // namespace korvane::session
