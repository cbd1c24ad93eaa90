/*
 * Drives the default GLib main context for coroutine tests. runTask defers to runUntilDone and
 * turns a watchdog timeout into a gtest failure. spinUntil and spinFor iterate the context, using
 * timeout sources to bound each wait. TempDir makes a directory that is deleted recursively, and
 * writeFile and readFile are simple whole-file helpers.
 */
#include "support/loop_test.h"

#include "runtime/loop.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorvel::test {

// A watchdog expiry is recorded with ADD_FAILURE, so the test goes on to its later checks.
void runTask(Task<void> task, unsigned watchdogMs) {
  if (!runUntilDone(std::move(task), watchdogMs))
    ADD_FAILURE() << "watchdog: the task did not finish within " << watchdogMs << " ms";
}

// The condition is checked before every iteration, so a condition already met returns true at
// once. With timeoutMs 10000, end is now plus 10,000,000 microseconds.
bool spinUntil(const std::function<bool()>& done, unsigned timeoutMs) {
  gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() >= end) return false;
    // Wake at least every 10 ms so the condition is looked at again.
    bool woke = false;
    guint tick = g_timeout_add(10, +[](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &woke);
    g_main_context_iteration(nullptr, TRUE);
    // When another source woke the loop first, the unfired tick is removed so ticks do not pile
    // up. A tick that fired has already removed itself.
    if (!woke) g_source_remove(tick);
  }
  return true;
}

// The flag lives on the stack, which is valid only because the loop cannot exit before the timer
// fires and sets it.
void spinFor(unsigned ms) {
  bool expired = false;
  g_timeout_add(
      ms, +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!expired) g_main_context_iteration(nullptr, TRUE);
}

// On failure the path stays empty, the destructor does nothing, and the test is marked failed
// rather than thrown out of.
TempDir::TempDir() {
  GError* error = nullptr;
  gchar* d = g_dir_make_tmp("quorvel-test-XXXXXX", &error);
  if (!d) {
    ADD_FAILURE() << "cannot create a temporary directory: " << error->message;
    g_error_free(error);
    return;
  }
  dir = d;
  g_free(d);
}

namespace {
// Symlinks are not followed, so a link to a directory is deleted as a link. Errors are ignored, so
// a leftover file only keeps its parent from being removed.
void removeTree(GFile* file) {
  GFileEnumerator* e = g_file_enumerate_children(file, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                 G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (e) {
    GFileInfo* info;
    while ((info = g_file_enumerator_next_file(e, nullptr, nullptr))) {
      GFile* child = g_file_get_child(file, g_file_info_get_name(info));
      if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) removeTree(child);
      else g_file_delete(child, nullptr, nullptr);
      g_object_unref(child);
      g_object_unref(info);
    }
    g_object_unref(e);
  }
  g_file_delete(file, nullptr, nullptr);
}
}  // namespace

TempDir::~TempDir() {
  if (dir.empty()) return;
  GFile* f = g_file_new_for_path(dir.c_str());
  removeTree(f);
  g_object_unref(f);
}

void writeFile(const std::string& path, const std::string& text, bool executable) {
  // The temporary stream is flushed and closed at the end of this statement, before chmod runs.
  // Write errors are not reported.
  std::ofstream(path, std::ios::binary) << text;
  g_chmod(path.c_str(), executable ? 0755 : 0644);
}

// A missing or unreadable file yields an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace quorvel::test
