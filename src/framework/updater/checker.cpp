/*
 * Fetches the update feed and release packages over HTTPS with libsoup, as coroutines on the
 * runtime. `get` sends one request and follows redirects by hand, checking every hop. `read_all`
 * streams the body into a sink while counting it against a size limit and a `TimeLimit`. `check`
 * tries each feed endpoint in turn and hands the first readable body to `read_feed`. `download`
 * and `download_and_install` parse the signature, stream the package into a `StagedFile` through
 * `stage`, then verify it, or verify and commit it, on a blocking worker. Each public entry logs
 * its failure once through `reported`.
 */
#include "framework/updater/checker.hpp"

#include <glib.h>

#include <span>

#include "framework/deadline.hpp"
#include "framework/runtime.hpp"
#include "framework/stream.hpp"
#include "framework/updater/install.hpp"

namespace korvane::framework::updater {

namespace {

using Sink = std::function<Outcome<void>(std::span<const std::uint8_t>)>;

// As many as a browser follows, and far more than a feed needs.
constexpr int kMaxRedirects = 10;

struct Response {
  gobj_ptr<SoupMessage> message;
  BodyStream body;
  unsigned status = 0;
};

// The time one request is given on the runtime's clock: from sending to its last byte, or, for an
// idle limit, between two signs of life (the head, each chunk of the body). Once it has passed,
// the request's steps are cancelled and fail with `text`.
class TimeLimit {
 public:
  // With `idle` false the deadline runs once from construction to the end; with it true, each
  // `alive` call starts it over.
  TimeLimit(std::chrono::seconds limit, bool idle, std::string text)
      : deadline_(limit), idle_(idle), text_(std::move(text)) {}
  GCancellable* cancellable() const { return deadline_.cancellable(); }
  void alive() {
    if (idle_) deadline_.restart();
  }
  // What a step that failed with `error` gives.
  std::string failure(std::string error) const { return deadline_.expired() ? text_ : std::move(error); }

 private:
  Deadline deadline_;
  bool idle_;
  std::string text_;
};

std::string seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " seconds"; }

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Sends a GET and follows its redirects itself, so that each address is checked before a
// request leaves for it: nothing is ever sent in the clear. The redirects share `limit`.
Task<Outcome<Response>> get(gobj_ptr<SoupSession> session, std::string address, TimeLimit& limit) {
  // `redirects` counts the hops already followed; the first pass is the address the caller gave.
  for (int redirects = 0;; ++redirects) {
    if (!is_https(address))
      co_return std::unexpected(
          (redirects == 0 ? "only HTTPS addresses are fetched: " : "redirected away from HTTPS: ") + address);
    auto message = adopt(soup_message_new("GET", address.c_str()));
    if (!message) co_return std::unexpected("invalid address: " + address);
    // libsoup must not follow redirects itself, or it could reach a plain-HTTP hop before
    // `is_https` sees it.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    auto result = co_await async_call([&](GAsyncReadyCallback done, gpointer data) {
      soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, limit.cancellable(), done, data);
    });
    GErrorSlot error;
    GInputStream* stream = soup_session_send_finish(session.get(), result.get(), error.out());
    if (!stream) co_return std::unexpected(limit.failure(error.message()));
    // Receiving the head counts as a sign of life for an idle limit.
    limit.alive();
    Response response{message, BodyStream(stream), soup_message_get_status(message.get())};
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    // A 3xx without a Location header is handed back as an ordinary response.
    if (!is_redirect(response.status) || !location) co_return response;
    // Ten hops are followed. The eleventh redirect response, seen with `redirects` at 10, is
    // refused.
    if (redirects == kMaxRedirects) co_return std::unexpected("too many redirects from " + address);
    GErrorSlot invalid;
    // A relative Location such as "/v2/feed" is resolved against the address this response came
    // from.
    guri_ptr next(g_uri_parse_relative(soup_message_get_uri(message.get()), location,
                                       static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), invalid.out()));
    if (!next) co_return std::unexpected(std::string("invalid redirect: ") + location);
    // The loop starts again with the new address, which the HTTPS check at its top then vets.
    address = gchar_ptr(g_uri_to_string(next.get())).get();
  }
}

// Rounds down to whole mebibytes: a limit of 1 << 20 reads "1 MiB".
std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Reads the body chunk by chunk into sink within `time`; fails when it ends before its announced
// length, and refuses a body larger than `limit` before reading beyond it.
Task<Outcome<void>> read_all(Response& response, const Sink& sink, const ProgressFn& progress, std::uint64_t limit,
                             std::string what, TimeLimit& time) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(response.message.get());
  const goffset announced = soup_message_headers_get_content_length(headers);
  // Only a Content-Length framing gives a trustworthy length. A chunked body counts as unknown and
  // is reported with a null contentLength.
  const bool known = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH;
  const std::string too_large = what + " is larger than " + mebibytes(limit);
  // An announced length over the limit is refused before a single body byte is read.
  if (known && static_cast<std::uint64_t>(announced) > limit) {
    abandon(response.body);
    co_return std::unexpected(too_large);
  }
  if (progress)
    progress({{"event", "Started"},
              {"data", {{"contentLength", known ? nlohmann::json(announced) : nlohmann::json(nullptr)}}}});
  std::uint64_t received = 0;
  GInputStream* stream = response.body.get();
  while (true) {
    auto result = co_await async_call([&](GAsyncReadyCallback done, gpointer data) {
      g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, time.cancellable(), done, data);
    });
    GErrorSlot error;
    gbytes_ptr bytes(g_input_stream_read_bytes_finish(stream, result.get(), error.out()));
    if (!bytes) {
      abandon(response.body);
      co_return std::unexpected(time.failure("the download failed: " + error.message()));
    }
    time.alive();
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    // A zero-length read marks the end of the stream.
    if (size == 0) break;
    // `received` never exceeds `limit`, so the subtraction cannot wrap. With a 1 MiB limit and
    // 1,000,000 bytes received, only 48,576 remain, and a 65,536-byte chunk is refused.
    if (size > limit - received) {
      abandon(response.body);
      co_return std::unexpected(too_large);
    }
    // A sink error, such as a failed file write, is returned as it stands.
    if (auto kept = sink({data, size}); !kept) {
      abandon(response.body);
      co_return kept;
    }
    received += size;
    if (progress) progress({{"event", "Progress"}, {"data", {{"chunkLength", size}}}});
  }
  // A body shorter or longer than its Content-Length fails, so "Finished" is sent only for a
  // complete body.
  if (known && received != static_cast<std::uint64_t>(announced))
    co_return std::unexpected("the download ended after " + std::to_string(received) + " of " +
                              std::to_string(announced) + " bytes");
  if (progress) progress({{"event", "Finished"}});
  co_return Outcome<void>();
}

// The release's package, streamed into a file beside `program`.
Task<Outcome<StagedFile>> stage(gobj_ptr<SoupSession> session, const Release& release,
                                const std::filesystem::path& program, const ProgressFn& progress) {
  // The staging file is created before any request, so an unwritable folder fails without network
  // traffic.
  auto staged = StagedFile::create(program);
  if (!staged) co_return std::unexpected(staged.error());
  TimeLimit idle(kPackageIdleLimit, true, "the download received nothing for " + seconds(kPackageIdleLimit));
  auto sent = get(std::move(session), release.url, idle);
  auto response = co_await std::move(sent);
  if (!response) co_return std::unexpected(response.error());
  // Redirects are already resolved by `get`, so any status other than 200 here is a failure.
  if (response->status != 200)
    co_return std::unexpected("the server answered " + std::to_string(response->status) + " for " + release.url);
  Sink sink = [&staged](std::span<const std::uint8_t> chunk) { return staged->write(chunk); };
  // The same idle limit that covered the head keeps running through the body.
  auto reading = read_all(*response, sink, progress, kMaxPackageBytes, "the update", idle);
  if (auto read = co_await std::move(reading); !read) co_return std::unexpected(read.error());
  // If the code returns before this line, the `StagedFile` destructor removes the partial file.
  co_return std::move(*staged);
}

template <class T>
Outcome<T> reported(const char* step, Outcome<T> outcome) {
  // Logs the failure and passes the outcome on unchanged, so a caller can wrap its return value in
  // it.
  if (!outcome) report_failure(step, outcome.error());
  return outcome;
}

}  // namespace

void report_failure(std::string_view step, std::string_view reason) {
  // `%.*s` with explicit lengths, because a `string_view` need not end in a null byte.
  g_log("korvane-updater", G_LOG_LEVEL_WARNING, "%.*s failed: %.*s", static_cast<int>(step.size()), step.data(),
        static_cast<int>(reason.size()), reason.data());
}

Outcome<gobj_ptr<SoupSession>> default_session() { return adopt(soup_session_new()); }

Task<Outcome<std::optional<Release>>> check(gobj_ptr<SoupSession> session, std::vector<std::string> endpoints,
                                            std::string current_version) {
  // This text is what remains when `endpoints` is empty. Otherwise it is replaced by each
  // endpoint's failure, so the last one is reported.
  std::string failure = "no update endpoint configured";
  for (const auto& endpoint : endpoints) {
    std::string body;
    Sink sink = [&body](std::span<const std::uint8_t> chunk) -> Outcome<void> {
      body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      return {};
    };
    // Each endpoint gets its own fresh 120-second budget, from sending to its last byte.
    TimeLimit deadline(kFeedDeadline, false,
                       "the update feed gave no complete answer within " + seconds(kFeedDeadline));
    auto sent = get(session, endpoint, deadline);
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
    // An empty `ProgressFn` makes `read_all` send no progress messages.
    ProgressFn silent;
    auto reading = read_all(*response, sink, silent, kMaxFeedBytes, "the update feed", deadline);
    if (auto read = co_await std::move(reading); !read) {
      failure = deadline.failure("the update feed cannot be read: " + read.error());
      continue;
    }
    // The first body read completely is decisive: if it is not a valid feed, that error is
    // returned, and no later endpoint is tried.
    co_return reported("the update check", read_feed(body, current_version, platform_key()));
  }
  co_return reported("the update check", Outcome<std::optional<Release>>(std::unexpected(failure)));
}

Task<Outcome<StagedFile>> download(gobj_ptr<SoupSession> session, Release release, minisign::PublicKey key,
                                   std::filesystem::path program, ProgressFn progress) {
  // The signature is parsed first, so a malformed one fails before anything is downloaded.
  auto signature = minisign::parse_signature_base64(release.signature);
  if (!signature) co_return reported("the update download", Outcome<StagedFile>(std::unexpected(signature.error())));
  auto staging = stage(std::move(session), release, program, progress);
  auto staged = co_await std::move(staging);
  if (!staged) co_return reported("the update download", std::move(staged));
  // Verifying a whole program takes a while: not on the runtime thread.
  auto verifying = blocking([&] { return staged->verify(*signature, key); });
  if (auto verified = co_await std::move(verifying); !verified)
    co_return reported("the update download", Outcome<StagedFile>(std::unexpected(verified.error())));
  co_return std::move(staged);
}

Task<Outcome<void>> download_and_install(gobj_ptr<SoupSession> session, Release release, minisign::PublicKey key,
                                         std::filesystem::path program, ProgressFn progress) {
  auto signature = minisign::parse_signature_base64(release.signature);
  if (!signature) co_return reported("the update", Outcome<void>(std::unexpected(signature.error())));
  auto staging = stage(std::move(session), release, program, progress);
  auto staged = co_await std::move(staging);
  if (!staged) co_return reported("the update", Outcome<void>(std::unexpected(staged.error())));
  // Verifying, syncing and renaming are file work: not on the runtime thread.
  auto committing = blocking([&] { return staged->commit(*signature, key); });
  co_return reported("the update", co_await std::move(committing));
}

}  // namespace korvane::framework::updater
