/*
 * Starts a private Weston compositor for tests and runs helper clients against it. The constructor
 * writes a config file, optionally starts Xvfb and reads the display number it chose, then
 * launches Weston with its protocol trace sent to protocol.log. It then blocks until that log
 * shows the desktop shell client bound. A failure is stored in `problem` instead of being thrown.
 * Every client helper builds its launcher from env(), so clients reach the socket in the private
 * runtime directory, and the destructor stops Weston before Xvfb.
 */
#include "support/weston_session.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>

namespace quorvel::test {
namespace {

// Builds a launcher whose children inherit this process's environment without DISPLAY and
// WAYLAND_DEBUG, with `env` laid on top. A key in `env` overrides, so the compositor gets
// WAYLAND_DEBUG back while clients run without the trace. The caller must unref the returned
// launcher.
GSubprocessLauncher* launcherWith(const std::map<std::string, std::string>& env) {
  GSubprocessLauncher* l = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_unsetenv(l, "DISPLAY");
  g_subprocess_launcher_unsetenv(l, "WAYLAND_DEBUG");
  for (const auto& [k, v] : env) g_subprocess_launcher_setenv(l, k.c_str(), v.c_str(), TRUE);
  return l;
}

// The compositor and its X server end with the test process, however it
// ends (a test process keeps its compositor until exit).
void endWithParent(GSubprocessLauncher* l) {
  // The child-setup function runs in the child between fork and exec, so the kernel sends it
  // SIGTERM when the parent dies. The plus turns the captureless lambda into the plain function
  // pointer GLib expects.
  g_subprocess_launcher_set_child_setup(
      l, +[](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
}

// GLib wants a NULL-terminated char* array. The pointers borrow from `argv`, which outlives the
// spawn call. A null return leaves the reason in `error` when one is given.
GSubprocess* spawn(GSubprocessLauncher* l, const std::vector<std::string>& argv, GError** error) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  return g_subprocess_launcher_spawnv(l, args.data(), error);
}

// Polls `done` every 50 ms for up to `ms` (set-up code only: blocks).
template <class F>
bool pollUntil(F done, unsigned ms) {
  // With ms 30000 this checks up to 600 times, 50 ms apart. The wait is counted in sleeps rather
  // than measured, so slow checks stretch it.
  for (unsigned waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    g_usleep(50 * 1000);
  }
  // A last check after the final sleep, so a condition met during that sleep still counts.
  return done();
}

// Takes the pointer by reference so it is cleared afterwards. Null is a no-op, which covers a
// process that never started. Waiting after SIGTERM reaps the child before the object is dropped.
void stop(GSubprocess*& p) {
  if (!p) return;
  g_subprocess_send_signal(p, SIGTERM);
  g_subprocess_wait(p, nullptr, nullptr);
  g_clear_object(&p);
}

}  // namespace

WestonSession::WestonSession(Kind kind, int width, int height) {
  // Numbers sessions within one process so each gets its own socket: pid 4321 gives
  // quorvel-wl-4321-0, then quorvel-wl-4321-1.
  static std::atomic<int> serial{0};
  socket = "quorvel-wl-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  // XDG_RUNTIME_DIR is expected to be private to its user with mode 0700, and the compositor's
  // socket is created in it.
  g_chmod(runtime.path().c_str(), 0700);
  // No panel and a flat background, so a window is the only thing on the
  // output that is not the background colour.
  writeFile(scratch.file("weston.ini"),
            "[core]\nshell=desktop-shell.so\n"
            "[shell]\npanel-position=none\nbackground-color=0xff404040\nlocking=false\n"
            "[keyboard]\nkeymap_layout=us\n");

  // WAYLAND_DEBUG=server makes libwayland inside Weston print every message on stderr. That output
  // is redirected into protocol.log below, which the readiness check and protocolLog read.
  std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", runtime.path()}, {"WAYLAND_DEBUG", "server"}};
  std::vector<std::string> argv{"weston", "--socket=" + socket, "--debug", "--use-pixman",
                                "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                "--config=" + scratch.file("weston.ini"), "--log=" + scratch.file("weston.log")};
  GError* error = nullptr;
  if (kind == Kind::withSeat) {
    // Xvfb picks a free display number and prints it when it is ready.
    GSubprocessLauncher* xl = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    endWithParent(xl);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd 1 makes Xvfb write the display number it picked to descriptor 1, the stdout pipe
    // requested above.
    xserver = spawn(xl, {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, &error);
    g_object_unref(xl);
    if (!xserver) {
      problem = std::string("Xvfb did not start: ") + error->message;
      g_error_free(error);
      return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(xserver));
    // Blocks until Xvfb prints the number; a line "99" becomes ":99". A null line means Xvfb
    // closed its output without one.
    char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    if (!line) {
      problem = "Xvfb gave no display number";
      return;
    }
    xDisplay = std::string(":") + line;
    g_free(line);
    env["DISPLAY"] = xDisplay;
    // Inserting at position one keeps "weston" as argv[0] with the backend flag right after it.
    argv.insert(argv.begin() + 1, "--backend=x11-backend.so");
  } else {
    argv.insert(argv.begin() + 1, "--backend=headless-backend.so");
  }

  GSubprocessLauncher* l = launcherWith(env);
  endWithParent(l);
  if (kind == Kind::withSeat) g_subprocess_launcher_setenv(l, "DISPLAY", xDisplay.c_str(), TRUE);
  // Stdout and stderr share one file, so the protocol trace and any other output interleave in
  // protocol.log.
  g_subprocess_launcher_set_stdout_file_path(l, scratch.file("protocol.log").c_str());
  g_subprocess_launcher_set_stderr_file_path(l, scratch.file("protocol.log").c_str());
  compositor = spawn(l, argv, &error);
  g_object_unref(l);
  if (!compositor) {
    problem = std::string("weston did not start: ") + error->message;
    g_error_free(error);
    return;
  }
  // Ready once the desktop shell's own client has bound its interface.
  if (!pollUntil([&] { return protocolLog().find("weston_desktop_shell@") != std::string::npos; }, 30000))
    problem = "weston did not come up: " + readFile(scratch.file("weston.log"));
}

// Weston goes first, because with the X11 back end it is a client of Xvfb.
WestonSession::~WestonSession() {
  stop(compositor);
  stop(xserver);
}

std::map<std::string, std::string> WestonSession::env() const {
  return {{"WAYLAND_DISPLAY", socket}, {"XDG_RUNTIME_DIR", runtime.path()}, {"GDK_BACKEND", "wayland"}};
}

void WestonSession::useInThisProcess() const {
  for (const auto& [k, v] : env()) g_setenv(k.c_str(), v.c_str(), TRUE);
  // Without DISPLAY, nothing in this process can reach an X server instead of the compositor.
  g_unsetenv("DISPLAY");
}

GSubprocess* WestonSession::startClient(const std::vector<std::string>& argv,
                                        const std::map<std::string, std::string>& extraEnv,
                                        const std::string& stderrPath) const {
  auto all = env();
  // extraEnv wins over env() on keys both hold.
  for (const auto& [k, v] : extraEnv) all[k] = v;
  GSubprocessLauncher* l = launcherWith(all);
  if (!stderrPath.empty()) g_subprocess_launcher_set_stderr_file_path(l, stderrPath.c_str());
  // No error is collected, so a failed spawn just returns null; the caller owns the returned
  // process. An empty stderrPath leaves standard error inherited.
  GSubprocess* p = spawn(l, argv, nullptr);
  g_object_unref(l);
  return p;
}

std::string WestonSession::runClient(const std::vector<std::string>& argv, unsigned timeoutSeconds) const {
  // Prefixing with coreutils timeout bounds the run: runClient({"prog"}, 5) runs "timeout 5 prog".
  // A client killed at the limit exits nonzero, which turns into "".
  std::vector<std::string> bounded{"timeout", std::to_string(timeoutSeconds)};
  bounded.insert(bounded.end(), argv.begin(), argv.end());
  GSubprocessLauncher* l = launcherWith(env());
  g_subprocess_launcher_set_flags(l, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  GSubprocess* p = spawn(l, bounded, nullptr);
  g_object_unref(l);
  if (!p) return "";
  char* out = nullptr;
  // communicate waits for the exit and collects stdout. The text counts only when the client
  // exited normally with status 0.
  bool fine = g_subprocess_communicate_utf8(p, nullptr, nullptr, &out, nullptr, nullptr) &&
              g_subprocess_get_if_exited(p) && g_subprocess_get_exit_status(p) == 0;
  std::string text = fine && out ? out : "";
  g_free(out);
  g_object_unref(p);
  return text;
}

bool WestonSession::screenshot(const std::string& pngPath) const {
  // The screenshooter names its file by the time, in its working directory.
  TempDir shots;
  GSubprocessLauncher* l = launcherWith(env());
  // A fresh working directory means any .png found in it after the run came from this screenshot.
  g_subprocess_launcher_set_cwd(l, shots.path().c_str());
  g_subprocess_launcher_set_flags(l, G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  GSubprocess* p = spawn(l, {"timeout", "20", "weston-screenshooter"}, nullptr);
  g_object_unref(l);
  if (!p) return false;
  // wait_check fails on any nonzero exit, including timeout's after 20 seconds.
  bool fine = g_subprocess_wait_check(p, nullptr, nullptr);
  g_object_unref(p);
  if (!fine) return false;
  GDir* dir = g_dir_open(shots.path().c_str(), 0, nullptr);
  std::string found;
  // If several .png files appear, the last one read wins. A directory that could not be opened
  // yields none.
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr)
    if (g_str_has_suffix(name, ".png")) found = shots.file(name);
  if (dir) g_dir_close(dir);
  if (found.empty()) return false;
  GFile* from = g_file_new_for_path(found.c_str());
  GFile* to = g_file_new_for_path(pngPath.c_str());
  // Overwrites an existing pngPath.
  bool moved = g_file_move(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(from);
  g_object_unref(to);
  return moved;
}

std::string WestonSession::protocolLog() const {
  gchar* text = nullptr;
  // A missing or unreadable log reads as empty, so readiness polling before Weston creates the
  // file just sees nothing yet.
  if (!g_file_get_contents(scratch.file("protocol.log").c_str(), &text, nullptr, nullptr)) return "";
  std::string s = text;
  g_free(text);
  return s;
}

std::vector<std::string> WestonSession::protocolLines(const std::string& what) const {
  std::vector<std::string> lines;
  std::string log = protocolLog();
  size_t start = 0;
  // Splits on newlines: for "a\nb x\n" and what "x", the lines are "a" and "b x", giving {"b x"}.
  // A trailing newline adds no empty line, because start then equals the size.
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (line.find(what) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string WestonSession::clipboardText() const {
  // The program that copied may be this one: its main loop keeps running
  // while wl-paste waits for the text.
  GSubprocessLauncher* l = launcherWith(env());
  g_subprocess_launcher_set_flags(l, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  GSubprocess* p = spawn(l, {"timeout", "20", "wl-paste", "--no-newline"}, nullptr);
  g_object_unref(l);
  if (!p) return "";
  // Lives on this stack frame. The loop below does not return until the callback sets done, so the
  // pointer handed to the callback stays valid.
  struct Result {
    bool done = false;
    std::string text;
  } result;
  g_subprocess_communicate_utf8_async(
      p, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        char* out = nullptr;
        GSubprocess* sp = G_SUBPROCESS(source);
        // Text is kept only on a normal zero exit with output. A timeout or a failing wl-paste
        // leaves it empty.
        if (g_subprocess_communicate_utf8_finish(sp, res, &out, nullptr, nullptr) && g_subprocess_get_if_exited(sp) &&
            g_subprocess_get_exit_status(sp) == 0 && out)
          r->text = out;
        g_free(out);
        r->done = true;
      },
      &result);
  while (!result.done) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(p);
  return result.text;
}

}  // namespace quorvel::test
