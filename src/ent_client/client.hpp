// EntClient: the HTTP client bound to one platform. It resolves every request path against
// the server address (the path rule), keeps the platform's cookies in one jar that all its
// copies share, sends "korvane-desktop" as user agent, follows no redirect and sets no
// time-out. The signed-in session is nothing more than that jar plus the user's profile.
//
// Copies are cheap: the parsed address is copied, the jar and the HTTP session are shared.
// Two clients made by separate calls of `create` never share a jar. Every libsoup object of a
// client lives on the runtime thread: `create` and every request must run there (inside a
// runtime task); a client may be dropped anywhere.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ent_client/records.hpp"
#include "error/app_error.hpp"
#include "framework/gobj.hpp"
#include "framework/task.hpp"
#include "url/url.hpp"

namespace korvane::ent_client {

struct Answer;

// Why a request failed, and the status the platform answered with: 0 when no status line
// arrived (name resolution, connection, TLS, a connection dropped early).
struct RequestFailure {
  AppError error;
  unsigned status = 0;
};

// What a lenient request brought: its answer as the page is given it, and whether the platform
// answered with that section's data. A status or a body that the request reads as an empty section
// (a 503 on the room list, a maintenance page served as 200, a body cut short) is not answered: the
// section is empty all the same, but it holds none of the platform's items. An empty list that the
// platform sent is answered. Every answer says which it is: there is no default.
template <class T>
struct Fetched {
  Fetched(T value, bool answered) : value(std::move(value)), answered(answered) {}

  T value;
  bool answered;
};

class EntClient {
 public:
  // Parses the server address by the URL Standard (no base) and builds the HTTP client.
  // `Config` "URL du serveur invalide: {}" when the address does not parse, `Network` when the
  // HTTP client cannot be built (an unreadable SSL_CERT_FILE, for instance).
  static Result<EntClient> create(std::string_view server_url);

  // The server address in the URL parser's normalised form.
  const url::Url& base_url() const { return base_url_; }

  // The path rule: `path` resolved against the server address; `Internal` when it cannot be.
  Result<url::Url> url(std::string_view path) const;
  // The same resolution as text; a complete address is taken whole (normalised).
  Result<std::string> absolute_url(std::string_view target) const;

  // The cookies the jar would send to the server address itself, "name=value" joined by "; ";
  // nothing when there are none or when the text would not be a valid header value.
  std::optional<std::string> cookie_header() const;
  // Stores one "name=value" piece as if the server address had set it without attributes
  // (host-only, the default path of the address, no expiry, not secure-only). A piece that
  // does not read as a cookie is skipped.
  void add_cookie(std::string_view piece) const;

  // Who hears of the platform refusing this client's session: every request made for the session's
  // user (the dashboard's, the chat's, the call's: `send_for_user`) calls it when the platform
  // answers 401. The sign-in, the sign-out and the profile do not: the profile is how a refusal is
  // checked. Shared by every copy of the client; the session that keeps the client sets it and
  // clears it (an empty function) when it lets the client go. Called on the runtime thread, from
  // inside the request: it must only hand the news on.
  using RefusedFn = std::function<void(const EntClient&)>;
  void on_refused(RefusedFn fn) const;
  // Tells the function set by `on_refused`, if any, that the platform answered a request 401.
  void refused() const;
  // Sends a request made for the session's user on this client's HTTP session (transport.hpp's
  // send); an answer of 401 is told to `on_refused` before it is handed back.
  framework::Task<Result<Answer>> send_for_user(framework::gobj_ptr<SoupMessage> message) const;
  // Whether the two are copies of one client (one jar).
  bool same_client(const EntClient& other) const { return shared_ == other.shared_; }
  // Drops every cookie of the jar. On the runtime thread.
  void forget_cookies() const;

  // GET "/auth/oauth2/userinfo": the signed-in user's profile.
  framework::Task<Result<UserInfo>> userinfo() const;
  // The same request, with the status of the answer that failed it.
  framework::Task<std::expected<UserInfo, RequestFailure>> userinfo_or_failure() const;
  // POST "/auth/login" with the form "email", "password". Succeeds on 200 to 399 when the
  // jar then holds "oneSessionId" for the server address.
  framework::Task<Result<void>> login(std::string email, std::string password) const;
  // GET "/auth/logout", waiting for the answer's head; its outcome is ignored.
  framework::Task<void> logout() const;

  // GET "/skin": the platform's current skin; nothing for any status outside 2xx, an unreadable
  // body or an empty skin. `Internal` when the path cannot be resolved, `Network` in transit.
  framework::Task<Result<std::optional<std::string>>> skin() const;
  // GET "/assets/themes/{skin}/dashboard.json"; the empty theme when it is refused or unreadable.
  framework::Task<Result<EntTheme>> theme_colors(std::string skin) const;
  // The skin and its colours; never fails (the empty theme in the worst case).
  framework::Task<EntTheme> theme() const;

  // The dashboard's requests (dashboard_requests.cpp, chat_rooms.cpp). The timetable, the homework
  // and the room list are lenient: an answer that is not their data is an empty section, told apart
  // by `Fetched::answered`.
  // POST the course filter for the next 48 hours; the first course that has not ended yet.
  framework::Task<Result<Fetched<std::optional<Course>>>> fetch_next_course(std::string structure_id,
                                                                            std::string group_id) const;
  // GET the homework due within 14 days, sorted by due date.
  framework::Task<Result<Fetched<std::vector<Homework>>>> fetch_upcoming_homework(std::string structure_id) const;
  // GET "/timeline/lastNotifications?page=0&type=...", in the platform's order.
  framework::Task<Result<std::vector<TimelineNotification>>> recent_notifications(std::vector<std::string> types) const;
  // GET "/chat/rooms", with its "[chat] " lines on standard error; for the dashboard and the
  // `chat_rooms` command alike.
  framework::Task<Result<Fetched<std::vector<ChatRoom>>>> fetch_chat_rooms() const;

  // The chat's other requests (chat_requests.cpp). A room id enters its path percent-encoded.
  // GET "/chat/rooms/{id}/messages?limit={limit}": the latest messages, oldest first; a refusal
  // is `Server` with the message of chat_error, an unreadable answer an empty list.
  framework::Task<Result<std::vector<ChatMessage>>> chat_messages(std::string room_id, std::uint32_t limit) const;
  // POST "/chat/rooms/{id}/read/{seq}"; fails only when the path cannot be resolved.
  framework::Task<Result<void>> chat_mark_read(std::string room_id, std::int64_t seq) const;
  // POST "/chat/rooms/{id}/call" with {"voiceOnly":bool}: where the call can be joined.
  framework::Task<Result<CallTargets>> chat_start_call(std::string room_id, bool voice_only) const;

  // For the platform's other requests and the chat connection.
  SoupSession* soup_session() const;
  SoupCookieJar* cookie_jar() const;

 private:
  struct Shared;
  EntClient(url::Url base_url, std::shared_ptr<Shared> shared)
      : base_url_(std::move(base_url)), shared_(std::move(shared)) {}

  url::Url base_url_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace korvane::ent_client
