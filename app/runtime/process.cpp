/*
 * Runs outside programs through GIO's GSubprocess in three ways: to completion as coroutine tasks
 * that yield an exit code or captured output, detached, or as a long-lived ChildProcess. launch()
 * builds each GSubprocess from a ProcessSpec and hands back an owned reference that the caller
 * releases. A ChildProcess shares one Impl with two line readers (stdout and stderr) and with the
 * wait callback. Its exit is reported once, only after both readers have reached end of stream or
 * after a 500 ms grace period. Handlers and resumed waiters run from the main loop's callbacks.
 */
#include "runtime/process.h"

#include <gio/gio.h>
#include <signal.h>

#include "runtime/async.h"
#include "runtime/errors.h"

namespace quorvel {

namespace {

// The argv pointers point into `command`, which must stay alive through the spawn call; the
// trailing null ends the list. The launcher is released before the error check, so it is freed on
// failure too.
GSubprocess* launch(const ProcessSpec& command, GSubprocessFlags flags) {
  if (command.argv.empty()) throw GioError(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "empty argument list");
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
  if (!command.workingDirectory.empty()) g_subprocess_launcher_set_cwd(launcher, command.workingDirectory.c_str());
  for (auto& [k, v] : command.extraEnv) g_subprocess_launcher_setenv(launcher, k.c_str(), v.c_str(), TRUE);
  std::vector<const char*> argv;
  for (auto& a : command.argv) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* p = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  throwIfError(error);
  return p;
}

// A child killed by a signal has no exit status and yields -1; one that called exit(3) yields 3.
int exitCodeOf(GSubprocess* p) {
  if (g_subprocess_get_if_exited(p)) return g_subprocess_get_exit_status(p);
  return -1;
}

}  // namespace

Task<int> runProcess(ProcessSpec command) {
  GSubprocess* p = launch(command, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  GAsyncResult* res = co_await gio([p](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    // The child is waited for even when the caller gives up: no zombies.
    (void)c;
    g_subprocess_wait_async(p, nullptr, cb, d);
  });
  GError* error = nullptr;
  // A wait error is thrown only after the code is read and the process released, so nothing is
  // left behind.
  g_subprocess_wait_finish(p, res, &error);
  int code = exitCodeOf(p);
  g_object_unref(p);
  throwIfError(error);
  co_return code;
}

Task<ProcessOutput> runProcessOutput(ProcessSpec command) {
  GSubprocess* p = launch(command, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  GAsyncResult* res = co_await gio([p](GCancellable*, GAsyncReadyCallback cb, void* d) {
    g_subprocess_communicate_utf8_async(p, nullptr, nullptr, cb, d);
  });
  GError* error = nullptr;
  char* out = nullptr;
  g_subprocess_communicate_utf8_finish(p, res, &out, nullptr, &error);
  // The output is copied before g_free. When the read failed, exitCode stays -1 and the error is
  // thrown after the process is released.
  ProcessOutput result;
  if (out) result.out = out;
  g_free(out);
  // The wait runs only after communicate succeeded, to get the exit code.
  if (!error) {
    GAsyncResult* waited = co_await gio([p](GCancellable*, GAsyncReadyCallback cb, void* d) {
      g_subprocess_wait_async(p, nullptr, cb, d);
    });
    g_subprocess_wait_finish(p, waited, &error);
    result.exitCode = exitCodeOf(p);
  }
  g_object_unref(p);
  throwIfError(error);
  co_return result;
}

void startDetached(const ProcessSpec& command) {
  if (command.argv.empty()) throw GioError(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "empty argument list");
  std::vector<char*> argv;
  for (auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child gets a copy of our environment with the extra entries set over it; the copy is freed
  // after the spawn, whether or not it succeeded.
  gchar** envp = g_get_environ();
  for (auto& [k, v] : command.extraEnv) envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib reaps the child itself, so nothing here waits for it.
  g_spawn_async(command.workingDirectory.empty() ? nullptr : command.workingDirectory.c_str(), argv.data(), envp,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                nullptr, nullptr, &error);
  g_strfreev(envp);
  throwIfError(error);
}

std::string findProgram(const std::string& name) {
  gchar* path = g_find_program_in_path(name.c_str());
  std::string result = path ? path : "";
  g_free(path);
  return result;
}

// ---- ChildProcess ----

struct ChildProcess::Impl {
  // Owned reference, released in ~Impl.
  GSubprocess* process = nullptr;
  LineHandler onLine;
  ExitHandler onExit;
  ChildProcess* owner = nullptr;  // cleared when the object goes away
  // Counts readers still open; once it reaches 0, a pending exit can be delivered.
  int openStreams = 0;
  // Set only by deliverExit; running() and terminate() go by it, not by the child's real end.
  bool exited = false;
  bool exitPending = false;  // ended, but output still being read
  // Source id of the grace timer, 0 when there is none. ~Impl removes it, so it never fires on
  // freed state.
  guint exitTimer = 0;
  int exitCode = -1;
  // Coroutines suspended in waitExit, resumed once by deliverExit.
  std::vector<std::coroutine_handle<>> waiters;
  ~Impl() {
    if (exitTimer) g_source_remove(exitTimer);
    if (process) g_object_unref(process);
  }
};

namespace {

// One per pipe, kept on the heap while reads are pending. Its shared_ptr keeps the state alive
// even after the ChildProcess is dropped.
struct StreamReader {
  std::shared_ptr<ChildProcess::Impl> impl;
  GDataInputStream* data;
};

void readNextLine(StreamReader* reader);

// Reports the end of the child once, after its last output line: a reader of
// the output must see everything the child printed before it learns the end.
void deliverExit(const std::shared_ptr<ChildProcess::Impl>& st) {
  if (!st->exitPending) return;
  st->exitPending = false;
  // Delivery may come from the last reader before the timer fires; removing the timer stops a
  // second call.
  if (st->exitTimer) g_source_remove(st->exitTimer);
  st->exitTimer = 0;
  st->exited = true;
  // The waiters are moved out and exited is set before the handler runs. So a waitExit started
  // from the handler returns at once, and each waiter is resumed only once.
  auto waiters = std::move(st->waiters);
  // The copy keeps the state alive if onExit or a waiter drops the last other owner.
  auto keep = st;
  if (keep->onExit) keep->onExit(keep->exitCode);
  for (auto h : waiters) h.resume();
}

void onLineRead(GObject* source, GAsyncResult* res, gpointer user) {
  auto* reader = static_cast<StreamReader*>(user);
  gsize length = 0;
  GError* error = nullptr;
  char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), res, &length, &error);
  if (!line) {
    // End of stream, or an error (the child closed its end): stop reading.
    if (error) g_error_free(error);
    g_object_unref(reader->data);
    auto impl = reader->impl;
    delete reader;
    // The last reader to close delivers a pending exit; if the child has not ended yet, the wait
    // callback delivers it instead.
    if (--impl->openStreams == 0 && impl->exitPending) deliverExit(impl);
    return;
  }
  std::string text(line, length);
  g_free(line);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (reader->impl->onLine) {
    auto keep = reader->impl;  // the handler may drop the owner
    keep->onLine(text);
  }
  // The same reader reads on, so each pipe has at most one read pending.
  readNextLine(reader);
}

void readNextLine(StreamReader* reader) {
  g_data_input_stream_read_line_async(reader->data, G_PRIORITY_DEFAULT, nullptr, onLineRead, reader);
}

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::start(const ProcessSpec& command, LineHandler onLine, ExitHandler onExit) {
  GSubprocess* p = launch(command, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  std::shared_ptr<ChildProcess> child(new ChildProcess());
  child->impl = std::make_shared<Impl>();
  child->impl->process = p;
  child->impl->onLine = std::move(onLine);
  child->impl->onExit = std::move(onExit);
  child->impl->owner = child.get();
  const char* id = g_subprocess_get_identifier(p);
  // 0 when GIO gives no identifier.
  child->processId = id ? atoi(id) : 0;

  // Set before either read starts, so an early end of one stream cannot bring the count to 0 ahead
  // of the other.
  child->impl->openStreams = 2;
  for (GInputStream* s : {g_subprocess_get_stdout_pipe(p), g_subprocess_get_stderr_pipe(p)}) {
    auto* reader = new StreamReader{child->impl, g_data_input_stream_new(s)};
    g_data_input_stream_set_newline_type(reader->data, G_DATA_STREAM_NEWLINE_TYPE_ANY);
    readNextLine(reader);
  }
  // A heap copy of the shared_ptr keeps the state alive until the wait callback, which takes it
  // back in a unique_ptr and frees it on every path.
  auto* keep = new std::shared_ptr<Impl>(child->impl);
  g_subprocess_wait_async(
      p, nullptr,
      +[](GObject*, GAsyncResult* res, gpointer user) {
        std::unique_ptr<std::shared_ptr<Impl>> impl(static_cast<std::shared_ptr<Impl>*>(user));
        auto st = *impl;
        g_subprocess_wait_finish(st->process, res, nullptr);
        st->exitCode = exitCodeOf(st->process);
        // The end is only pending here: output may still be read before it is reported.
        st->exitPending = true;
        if (st->openStreams == 0) {
          deliverExit(st);
          return;
        }
        // A grandchild may hold the pipes open; do not wait for it for long.
        auto* again = new std::weak_ptr<Impl>(st);
        st->exitTimer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, 500,
            +[](gpointer data) -> gboolean {
              if (auto s = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
                // Cleared before deliverExit, so deliverExit does not remove the source that is
                // firing.
                s->exitTimer = 0;
                deliverExit(s);
              }
              return G_SOURCE_REMOVE;
            },
            again, +[](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
      },
      keep);
  return child;
}

// Still true between the child's end and the delivery of its exit.
bool ChildProcess::running() const { return !(impl && impl->exited); }

ChildProcess::~ChildProcess() {
  if (impl) impl->owner = nullptr;
}

// Does nothing once the exit has been delivered.
void ChildProcess::terminate(bool force) {
  if (impl && !impl->exited) {
    if (force)
      g_subprocess_force_exit(impl->process);
    else
      g_subprocess_send_signal(impl->process, SIGTERM);
  }
}

Task<int> ChildProcess::waitExit() {
  auto st = impl;
  if (!st->exited) {
    // A raw pointer on purpose: GCC 12 may destroy an aggregate awaiter
    // temporary twice, which would release a shared_ptr twice. `st` keeps
    // the state alive.
    struct Wait {
      Impl* st;
      bool await_ready() noexcept { return st->exited; }
      void await_suspend(std::coroutine_handle<> h) { st->waiters.push_back(h); }
      void await_resume() noexcept {}
    };
    co_await Wait{st.get()};
  }
  // When the exit was already delivered, the code comes back without suspending.
  co_return st->exitCode;
}

}  // namespace quorvel
