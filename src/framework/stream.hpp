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

}  // namespace korvane::framework
