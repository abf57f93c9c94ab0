#include "framework/updater/checker.hpp"

#include <span>

#include "framework/runtime.hpp"
#include "framework/stream.hpp"
#include "framework/updater/install.hpp"

namespace korvane::framework::updater {

namespace {

using Sink = std::function<Outcome<void>(std::span<const std::uint8_t>)>;

struct Response {
  gobj_ptr<SoupMessage> message;
  BodyStream body;
  unsigned status = 0;
};

Task<Outcome<Response>> get(gobj_ptr<SoupSession> session, std::string address) {
  if (!is_https(address)) co_return std::unexpected("only HTTPS addresses are fetched: " + address);
  auto message = adopt(soup_message_new("GET", address.c_str()));
  if (!message) co_return std::unexpected("invalid address: " + address);
  auto result = co_await async_call([&](GAsyncReadyCallback done, gpointer data) {
    soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, nullptr, done, data);
  });
  GErrorSlot error;
  GInputStream* stream = soup_session_send_finish(session.get(), result.get(), error.out());
  if (!stream) co_return std::unexpected(error.message());
  Response response{message, BodyStream(stream), soup_message_get_status(message.get())};
  // A redirect may not lead off HTTPS.
  gchar_ptr final_address(g_uri_to_string(soup_message_get_uri(message.get())));
  if (!is_https(final_address.get()))
    co_return std::unexpected(std::string("redirected away from HTTPS: ") + final_address.get());
  co_return response;
}

// Reads the body chunk by chunk into sink; fails when it ends before its announced length.
Task<Outcome<void>> read_all(Response& response, const Sink& sink, const ProgressFn& progress) {
  const goffset announced =
      soup_message_headers_get_content_length(soup_message_get_response_headers(response.message.get()));
  const bool known = soup_message_headers_get_encoding(soup_message_get_response_headers(response.message.get())) ==
                     SOUP_ENCODING_CONTENT_LENGTH;
  if (progress)
    progress({{"event", "Started"},
              {"data", {{"contentLength", known ? nlohmann::json(announced) : nlohmann::json(nullptr)}}}});
  goffset received = 0;
  GInputStream* stream = response.body.get();
  while (true) {
    auto result = co_await async_call([&](GAsyncReadyCallback done, gpointer data) {
      g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, done, data);
    });
    GErrorSlot error;
    gbytes_ptr bytes(g_input_stream_read_bytes_finish(stream, result.get(), error.out()));
    if (!bytes) co_return std::unexpected("the download failed: " + error.message());
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    if (size == 0) break;
    if (auto kept = sink({data, size}); !kept) co_return kept;
    received += static_cast<goffset>(size);
    if (progress) progress({{"event", "Progress"}, {"data", {{"chunkLength", size}}}});
  }
  if (known && received != announced)
    co_return std::unexpected("the download ended after " + std::to_string(received) + " of " +
                              std::to_string(announced) + " bytes");
  if (progress) progress({{"event", "Finished"}});
  co_return Outcome<void>();
}

Task<Outcome<void>> fetch(gobj_ptr<SoupSession> session, std::string address, const Sink& sink,
                          const ProgressFn& progress) {
  auto sent = get(std::move(session), address);
  auto response = co_await std::move(sent);
  if (!response) co_return std::unexpected(response.error());
  if (response->status != 200)
    co_return std::unexpected("the server answered " + std::to_string(response->status) + " for " + address);
  auto reading = read_all(*response, sink, progress);
  co_return co_await std::move(reading);
}

}  // namespace

Outcome<gobj_ptr<SoupSession>> default_session() { return adopt(soup_session_new()); }

Task<Outcome<std::optional<Release>>> check(gobj_ptr<SoupSession> session, std::vector<std::string> endpoints,
                                            std::string current_version) {
  std::string failure = "no update endpoint configured";
  for (const auto& endpoint : endpoints) {
    std::string body;
    Sink sink = [&body](std::span<const std::uint8_t> chunk) -> Outcome<void> {
      body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      return {};
    };
    auto sent = get(session, endpoint);
    auto response = co_await std::move(sent);
    if (!response) {
      failure = response.error();
      continue;
    }
    // "No Content" is a feed's way of saying that nothing is offered.
    if (response->status == 204) co_return std::optional<Release>();
    if (response->status != 200) {
      failure = "the update feed answered " + std::to_string(response->status);
      continue;
    }
    ProgressFn silent;
    auto reading = read_all(*response, sink, silent);
    if (auto read = co_await std::move(reading); !read) {
      failure = read.error();
      continue;
    }
    co_return read_feed(body, current_version, platform_key());
  }
  co_return std::unexpected(failure);
}

Task<Outcome<std::vector<std::uint8_t>>> download(gobj_ptr<SoupSession> session, Release release,
                                                  minisign::PublicKey key, ProgressFn progress) {
  auto signature = minisign::parse_signature_base64(release.signature);
  if (!signature) co_return std::unexpected(signature.error());
  std::vector<std::uint8_t> package;
  Sink sink = [&package](std::span<const std::uint8_t> chunk) -> Outcome<void> {
    package.insert(package.end(), chunk.begin(), chunk.end());
    return {};
  };
  auto fetching = fetch(std::move(session), release.url, sink, progress);
  if (auto fetched = co_await std::move(fetching); !fetched) co_return std::unexpected(fetched.error());
  // Verifying a whole program takes a while: not on the runtime thread.
  auto verifying = blocking([&] { return minisign::verify(package, *signature, key); });
  if (auto verified = co_await std::move(verifying); !verified) co_return std::unexpected(verified.error());
  co_return package;
}

Task<Outcome<void>> download_and_install(gobj_ptr<SoupSession> session, Release release, minisign::PublicKey key,
                                         std::filesystem::path program, ProgressFn progress) {
  auto signature = minisign::parse_signature_base64(release.signature);
  if (!signature) co_return std::unexpected(signature.error());
  auto staged = StagedFile::create(program);
  if (!staged) co_return std::unexpected(staged.error());
  Sink sink = [&staged](std::span<const std::uint8_t> chunk) { return staged->write(chunk); };
  auto fetching = fetch(std::move(session), release.url, sink, progress);
  if (auto fetched = co_await std::move(fetching); !fetched) co_return std::unexpected(fetched.error());
  // Reading back, verifying, syncing and renaming are file work: not on the runtime thread.
  auto committing = blocking([&] { return staged->commit(*signature, key); });
  co_return co_await std::move(committing);
}

}  // namespace korvane::framework::updater
