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

// Lets a request that the platform can take twice (a read with a body, a read mark, the sign-in)
// go over an idle kept-alive connection, and sends it again, once, on a new connection when that
// connection turns out to have been closed under it: the request was written over a connection
// already open, and the connection failed before a single byte of an answer came back. libsoup
// opens a new connection, with its handshakes, for any POST not so marked, and never sends a POST
// again by itself, marked or not: it resends only a request whose method is idempotent (GET, PUT,
// DELETE...), and then without its body.
void reuse_connection(SoupMessage* message);

// Sets the request's body; a marked request's body must be set this way, so that it can be sent
// again.
void set_request_body(SoupMessage* message, const char* content_type, std::string_view body);

// Sends and waits for the head. `Network` with the HTTP client's text when the request cannot
// be sent or no status line arrives. From here to the last byte of its body, a request has
// kRequestDeadline (http_settings.hpp) on the runtime's clock, a marked request's second sending
// included; past it, it fails as `Network`.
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
