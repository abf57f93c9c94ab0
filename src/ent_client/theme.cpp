// The platform's skin and its colours. Neither request follows the common answer
// rule: any status outside 2xx, 401 included, only means "no skin" or "no colours".
#include <fmt/format.h>

#include "ent_client/client.hpp"
#include "ent_client/path_rule.hpp"
#include "ent_client/transport.hpp"
#include "json/record.hpp"

namespace korvane::ent_client {

namespace {

// GET address on the client's host; the body only for a 2xx answer that could be read.
framework::Task<Result<std::optional<std::string>>> get_body(const EntClient& client, Result<url::Url> address) {
  if (!address) co_return std::unexpected(address.error());
  auto message = make_message("GET", *address);
  if (!message) co_return std::unexpected(message.error());
  // Arguments are built before the co_await: g++ 12 destroys temporaries inside it twice.
  auto session = framework::gobj_ptr<SoupSession>::ref(client.soup_session());
  auto sending = send(std::move(session), std::move(*message));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->status < 200 || answer->status > 299) co_return std::nullopt;
  auto body = co_await read_body(*answer);
  if (!body) co_return std::nullopt;
  co_return std::move(*body);
}

}  // namespace

framework::Task<Result<std::optional<std::string>>> EntClient::skin() const {
  auto request = get_body(*this, url("/skin"));
  auto body = co_await std::move(request);
  if (!body) co_return std::unexpected(body.error());
  if (!*body) co_return std::nullopt;
  auto read = json::read<SkinResponse>(**body);
  if (!read || !read->skin || read->skin->empty()) co_return std::nullopt;
  co_return read->skin;
}

framework::Task<Result<EntTheme>> EntClient::theme_colors(std::string skin) const {
  // The skin goes into the path as it is (only the URL parser escapes anything), provided it
  // stays one folder name of the themes' folder.
  auto address = theme_file_address(base_url(), skin);
  if (!address) co_return std::unexpected(AppError::internal(fmt::format("skin is not a folder name: {}", skin)));
  auto request = get_body(*this, std::move(*address));
  auto body = co_await std::move(request);
  if (!body) co_return std::unexpected(body.error());
  if (!*body) co_return EntTheme{};
  auto read = json::read<EntTheme>(**body);
  co_return read ? std::move(*read) : EntTheme{};
}

framework::Task<EntTheme> EntClient::theme() const {
  auto skin = co_await this->skin();
  // A skin that would not stay a folder name of the themes' folder counts as no skin.
  if (!skin || !*skin || !theme_file_address(base_url(), **skin)) co_return EntTheme{};
  auto request = theme_colors(**skin);
  auto colors = co_await std::move(request);
  EntTheme theme = colors ? std::move(*colors) : EntTheme{};
  theme.skin = **skin;
  co_return theme;
}

}  // namespace korvane::ent_client
