#include "state/autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>

#include "platform/application_id.h"
#include "runtime/errors.h"

namespace quorvel {

namespace {

std::string userConfigHome() {
  // Read now rather than GLib's copy taken at the first call: the folder is
  // the one in force when the person flips the switch.
  const gchar* home = g_getenv("XDG_CONFIG_HOME");
  if (home && g_path_is_absolute(home)) return home;
  return std::string(g_get_home_dir()) + "/.config";
}

// A desktop entry's string value: backslashes and line ends escaped.
std::string escapedValue(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\\') out += "\\\\";
    else if (ch == '\n') out += "\\n";
    else out += ch;
  }
  return out;
}

std::string runningProgram() {
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  return exe ? exe : "quorvel";
}

}  // namespace

Autostart::Autostart(std::string f, std::string p) : folder(std::move(f)), program(std::move(p)) {}

Autostart Autostart::forUser() { return Autostart(userConfigHome() + "/autostart", runningProgram()); }

std::string Autostart::path() const { return folder + "/" QUORVEL_APPLICATION_ID ".desktop"; }

bool Autostart::enabled() const {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_file(file, path().c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  auto flag = [&](const char* key, bool absent) {
    g_autoptr(GError) error = nullptr;
    gboolean v = g_key_file_get_boolean(file, group, key, &error);
    return error ? absent : bool(v);
  };
  if (!g_key_file_has_group(file, group)) return false;
  return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

std::string Autostart::execArgument(const std::string& program) {
  // Reserved characters put the argument in double quotes, inside which ",
  // `, $ and \ take a backslash; the value's own escape rule then doubles
  // every backslash once more.
  bool quote = program.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string arg;
  for (char ch : program) {
    if (ch == '%') arg += "%%";
    else if (quote && (ch == '"' || ch == '`' || ch == '$' || ch == '\\')) arg += std::string("\\") + ch;
    else arg += ch;
  }
  if (quote) arg = "\"" + arg + "\"";
  return escapedValue(arg);
}

void Autostart::enable() const {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quorvel\n"
      "Comment=Quorvel VPN\n"
      "Exec=" + execArgument(program) + "\n"
      // Once the program is removed, the desktop skips the entry.
      "TryExec=" + escapedValue(program) + "\n"
      "Icon=" QUORVEL_APPLICATION_ID "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  g_autoptr(GError) error = nullptr;
  // The file is written beside and renamed into place: an existing link at
  // its name is replaced, never followed.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 ||
      !g_file_set_contents_full(path().c_str(), text.data(), gssize(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    g_warning("autostart entry not written: %s", error ? error->message : g_strerror(errno));
    throw Failure(sentenceOf(FailureKind::autostartNotWritten));
  }
}

void Autostart::disable() const {
  if (g_unlink(path().c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    g_warning("autostart entry not removed: %s", g_strerror(errno));
    throw Failure(sentenceOf(FailureKind::autostartNotRemoved));
  }
}

}  // namespace quorvel
