// An input stream owned by one reader. Closing a stream that still holds unread
// data would read the rest synchronously; it is closed asynchronously instead and
// nobody waits for it.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace korvane::framework {

struct CloseInBackground {
  void operator()(GInputStream* stream) const {
    g_input_stream_close_async(
        stream, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
          g_object_unref(source);
        },
        nullptr);
  }
};
using BodyStream = std::unique_ptr<GInputStream, CloseInBackground>;

// Lets a body go without reading the rest of it: its close is cancelled before it starts, so
// libsoup gives up the rest of the body and the connection with it instead of draining it for
// reuse.
inline void abandon(BodyStream& body) {
  GInputStream* stream = body.release();
  if (!stream) return;
  GCancellable* stop = g_cancellable_new();
  g_cancellable_cancel(stop);
  g_input_stream_close_async(
      stream, G_PRIORITY_DEFAULT, stop,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
        g_object_unref(source);
        g_object_unref(data);
      },
      stop);
}

}  // namespace korvane::framework
