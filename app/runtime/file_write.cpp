/*
 * Implements replaceFile by handing the whole text to GIO's asynchronous replace and awaiting it
 * through gio(). The file and byte references are released on both the normal path and the thrown
 * path.
 */
#include "runtime/file_write.h"

#include <gio/gio.h>

#include "runtime/async.h"
#include "runtime/errors.h"

namespace quorvel {

Task<void> replaceFile(std::string path, std::string text, bool privateFile) {
  GFile* file = g_file_new_for_path(path.c_str());
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  const auto flags = GFileCreateFlags(G_FILE_CREATE_REPLACE_DESTINATION |
                                      (privateFile ? G_FILE_CREATE_PRIVATE : G_FILE_CREATE_NONE));
  GError* error = nullptr;
  try {
    GAsyncResult* res = co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, void* d) {
      g_file_replace_contents_bytes_async(file, bytes, nullptr, FALSE, flags, c, cb, d);
    });
    g_file_replace_contents_finish(file, res, nullptr, &error);
  } catch (...) {
    g_bytes_unref(bytes);
    g_object_unref(file);
    throw;
  }
  g_bytes_unref(bytes);
  g_object_unref(file);
  // The GIO error is raised only after both references are dropped, so a failed write does not
  // keep them alive.
  throwIfError(error);
}

}  // namespace quorvel
