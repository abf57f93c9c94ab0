// One exchange with the platform over libsoup, as runtime coroutines: send a message and wait
// for the answer's status line and headers, then read the whole body only when the caller
// wants it. Redirects are never followed. Every call runs on the runtime thread, where the
// client's session lives.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "framework/deadline.hpp"
#include "framework/gobj.hpp"
#include "framework/stream.hpp"
#include "framework/task.hpp"
#include "url/url.hpp"

namespace korvane::ent_client {

using framework::BodyStream;

// The head of an answer; its body is read on demand.
struct Answer {
  unsigned status = 0;
  framework::gobj_ptr<SoupMessage> message;
  BodyStream body;
  // The request's overall time limit, which the reads of the body share.
  std::optional<framework::Deadline> deadline{};
};

// A message for `method` and `address`, set never to follow a redirect. `Network` when the
// address is not one the HTTP client can send to.
Result<framework::gobj_ptr<SoupMessage>> make_message(const char* method, const url::Url& address);

// Lets a POST that the platform can take twice (a read with a body, the sign-in) go over an idle
// kept-alive connection. libsoup opens a new connection, with its handshakes, for any request
// not so marked, because it sends a marked one again when the kept-alive connection turns out
// to have been closed by the server just before.
void reuse_connection(SoupMessage* message);

// Sends and waits for the head. `Network` with the HTTP client's text when the request cannot
// be sent or no status line arrives. From here to the last byte of its body, a request has
// kRequestDeadline (http_settings.hpp) on the runtime's clock; past it, it fails as `Network`.
framework::Task<Result<Answer>> send(framework::gobj_ptr<SoupSession> session,
                                     framework::gobj_ptr<SoupMessage> message);

// The largest body that is read, and the largest frame the chat connection takes; a platform's
// biggest answers are a few hundred kilobytes.
inline constexpr std::size_t kMaxBodySize = 16 * 1024 * 1024;

// Reads the rest of the body; `Network` when the connection fails before its end, and when the
// body is larger than kMaxBodySize: then nothing more is read (not even in the background) and
// the connection is dropped.
framework::Task<Result<std::string>> read_body(Answer& answer);

// Drops what is left of the body and waits until the answer is over, so that its connection is
// free for the next request instead of a new one being opened beside it. A body longer than
// 1 MiB, or one that fails, is abandoned with its connection. Failures are ignored.
framework::Task<void> finish_body(Answer& answer);

}  // namespace korvane::ent_client
