#include "runtime/small_file.h"

#include <gio/gio.h>

#include "runtime/async.h"
#include "runtime/gobject_ptr.h"

namespace quorvel {

namespace {

constexpr const char* kAttributes = G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE;

bool regular(GFileInfo* info) { return info && g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR; }

}  // namespace

Task<SmallFile> readSmallFile(GFile* file, std::size_t limit) {
  SmallFile result;
  GPtr<GFile> held(G_FILE(g_object_ref(file)));

  // Asked first, so that opening never waits on a pipe, and a large file is
  // refused unread. Links are followed: what counts is what they point at.
  GAsyncResult* res = co_await gio([f = held.get()](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_file_query_info_async(f, kAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, c, cb, d);
  });
  GPtr<GFileInfo> info(g_file_query_info_finish(held.get(), res, nullptr));
  if (!regular(info.get())) co_return result;
  if (g_file_info_get_size(info.get()) > goffset(limit)) {
    result.outcome = SmallFile::tooLarge;
    co_return result;
  }

  res = co_await gio([f = held.get()](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_file_read_async(f, G_PRIORITY_DEFAULT, c, cb, d);
  });
  GPtr<GFileInputStream> stream(g_file_read_finish(held.get(), res, nullptr));
  if (!stream) co_return result;
  // What was opened may differ from what was asked about a moment ago.
  res = co_await gio([s = stream.get()](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_file_input_stream_query_info_async(s, kAttributes, G_PRIORITY_DEFAULT, c, cb, d);
  });
  info.reset(g_file_input_stream_query_info_finish(stream.get(), res, nullptr));
  if (!regular(info.get())) co_return result;

  // The stream owns the buffer: a read still running on GIO's worker when
  // this task is dropped writes into memory that is still there.
  auto* buffer = new std::vector<std::uint8_t>(limit + 1);
  g_object_set_data_full(G_OBJECT(stream.get()), "quorvel-read-buffer", buffer,
                         [](gpointer b) { delete static_cast<std::vector<std::uint8_t>*>(b); });
  res = co_await gio([s = stream.get(), buffer](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_input_stream_read_all_async(G_INPUT_STREAM(s), buffer->data(), buffer->size(), G_PRIORITY_DEFAULT, c, cb, d);
  });
  gsize got = 0;
  GError* error = nullptr;
  bool ok = g_input_stream_read_all_finish(G_INPUT_STREAM(stream.get()), res, &got, &error);
  g_clear_error(&error);
  g_input_stream_close(G_INPUT_STREAM(stream.get()), nullptr, nullptr);
  if (!ok) co_return result;
  if (got > limit) {
    result.outcome = SmallFile::tooLarge;
    co_return result;
  }
  buffer->resize(got);
  result.bytes = std::move(*buffer);
  result.outcome = SmallFile::read;
  co_return result;
}

}  // namespace quorvel
