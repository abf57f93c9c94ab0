#include "ent_client/client.hpp"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "ent_client/answer_rule.hpp"
#include "ent_client/cookie_jar.hpp"
#include "ent_client/cookie_text.hpp"
#include "ent_client/http_settings.hpp"
#include "ent_client/path_rule.hpp"
#include "ent_client/transport.hpp"
#include "framework/runtime.hpp"
#include "json/record.hpp"

namespace korvane::ent_client {

using framework::adopt;
using framework::gobj_ptr;

// What every copy of a client shares. libsoup objects belong to the runtime thread, so when
// the last copy goes away elsewhere (a test's thread, the main thread), the objects are
// handed back to the runtime to be released there.
struct EntClient::Shared {
  gobj_ptr<SoupCookieJar> jar;
  gobj_ptr<SoupSession> session;
  std::mutex refused_mutex;
  RefusedFn on_refused;

  Shared(gobj_ptr<SoupCookieJar> j, gobj_ptr<SoupSession> s) : jar(std::move(j)), session(std::move(s)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() {
    auto& runtime = framework::Runtime::get();
    if (runtime.on_runtime_thread()) return;
    framework::post(runtime.context(), [jar = std::move(jar), session = std::move(session)]() mutable {
      session = {};
      jar = {};
    });
  }
};

namespace {

// The GUri form of an address for the jar; null for an address the jar has no cookies for.
GUri* jar_uri(const url::Url& address) {
  if (address.scheme() != "http" && address.scheme() != "https") return nullptr;
  return g_uri_parse(address.href().c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
}

}  // namespace

Result<EntClient> EntClient::create(std::string_view server_url) {
  auto base = url::parse(server_url);
  if (!base)
    return std::unexpected(AppError::config(fmt::format("URL du serveur invalide: {}", base.error().message())));

  auto jar = adopt(soup_cookie_jar_new());
  soup_cookie_jar_set_accept_policy(jar.get(), SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
  auto session = make_http_session(jar.get());
  if (!session) return std::unexpected(session.error());
  return EntClient(std::move(*base), std::make_shared<Shared>(std::move(jar), std::move(*session)));
}

Result<url::Url> EntClient::url(std::string_view path) const { return resolve_path(base_url_, path); }

Result<std::string> EntClient::absolute_url(std::string_view target) const {
  auto resolved = resolve_path(base_url_, target);
  if (!resolved) return std::unexpected(resolved.error());
  return resolved->href();
}

std::optional<std::string> EntClient::cookie_header() const {
  framework::guri_ptr uri(jar_uri(base_url_));
  if (!uri) return std::nullopt;
  return cookie_header_text(cookies_for(shared_->jar.get(), uri.get()));
}

void EntClient::add_cookie(std::string_view piece) const {
  framework::guri_ptr uri(jar_uri(base_url_));
  if (!uri) return;
  store_cookie_pair(shared_->jar.get(), uri.get(), piece);
}

void EntClient::on_refused(RefusedFn fn) const {
  std::lock_guard lock(shared_->refused_mutex);
  shared_->on_refused = std::move(fn);
}

void EntClient::refused() const {
  RefusedFn told;
  {
    std::lock_guard lock(shared_->refused_mutex);
    told = shared_->on_refused;
  }
  if (told) told(*this);
}

framework::Task<Result<Answer>> EntClient::send_for_user(framework::gobj_ptr<SoupMessage> message) const {
  auto sending = send(shared_->session, std::move(message));
  auto answer = co_await std::move(sending);
  if (answer && answer->status == 401) refused();
  co_return answer;
}

void EntClient::forget_cookies() const {
  CookieList all(soup_cookie_jar_all_cookies(shared_->jar.get()));
  for (GSList* item = all.get(); item; item = item->next)
    soup_cookie_jar_delete_cookie(shared_->jar.get(), static_cast<SoupCookie*>(item->data));
}

framework::Task<std::expected<UserInfo, RequestFailure>> EntClient::userinfo_or_failure() const {
  const auto fail = [](AppError error, unsigned status) {
    return std::unexpected(RequestFailure{std::move(error), status});
  };
  auto address = url("/auth/oauth2/userinfo");
  if (!address) co_return fail(address.error(), 0);
  auto message = make_message(SOUP_METHOD_GET, *address);
  if (!message) co_return fail(message.error(), 0);
  auto answer = co_await send(shared_->session, std::move(*message));
  if (!answer) co_return fail(answer.error(), 0);
  const unsigned status = answer->status;
  if (auto ok = check_status(status, kProfileFailedMessage); !ok) co_return fail(ok.error(), status);
  auto body = co_await read_body(*answer);
  if (!body) co_return fail(body.error(), status);
  auto user = json::read<UserInfo>(*body);
  if (!user)
    co_return fail(AppError::network(fmt::format("error decoding response body: {}", user.error().message)), status);
  co_return std::move(*user);
}

framework::Task<Result<UserInfo>> EntClient::userinfo() const {
  auto user = co_await userinfo_or_failure();
  if (!user) co_return std::unexpected(std::move(user.error().error));
  co_return std::move(*user);
}

framework::Task<Result<void>> EntClient::login(std::string email, std::string password) const {
  auto address = url("/auth/login");
  if (!address) co_return std::unexpected(address.error());
  auto message = make_message(SOUP_METHOD_POST, *address);
  if (!message) co_return std::unexpected(message.error());
  const std::string form = url::form_urlencoded({{"email", std::move(email)}, {"password", std::move(password)}});
  set_request_body(message->get(), "application/x-www-form-urlencoded", form);
  // A sign-in that reaches the platform twice only opens a second session, whose cookie replaces
  // the first's in the jar: it may take a connection of this client's that is already open, and
  // is sent again when that connection was closed under it.
  reuse_connection(message->get());

  auto answer = co_await send(shared_->session, std::move(*message));
  if (!answer) co_return std::unexpected(answer.error());
  if (auto ok = check_login_status(answer->status); !ok) co_return ok;
  // The body means nothing (the answer's cookies, already in the jar, are the verdict), but
  // the profile request that follows should find the connection free.
  co_await finish_body(*answer);
  co_return check_login_cookie(cookie_header());
}

framework::Task<void> EntClient::logout() const {
  auto address = url("/auth/logout");
  if (!address) co_return;
  auto message = make_message(SOUP_METHOD_GET, *address);
  if (!message) co_return;
  (void)co_await send(shared_->session, std::move(*message));
}

SoupSession* EntClient::soup_session() const { return shared_->session.get(); }
SoupCookieJar* EntClient::cookie_jar() const { return shared_->jar.get(); }

}  // namespace korvane::ent_client
