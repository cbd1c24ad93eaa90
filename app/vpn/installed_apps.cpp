/*
 * Runs ps for the current user's processes (every process when USER is unset or empty) and reads
 * one command name per line. Each distinct, non-blank name becomes an InstalledApp whose id and
 * label are both that name. Names in kNeverOffered or starting with kworker are dropped, and the
 * rest are marked system by exact name or by prefix pattern. The result is sorted by lower-cased
 * label.
 */
#include "vpn/installed_apps.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <string_view>

#include "runtime/process.h"

namespace quorvel {

namespace {

constexpr std::array<std::string_view, 8> kNeverOffered = {"ps", "bash", "sh", "zsh", "fish", "quorvel", "xray",
                                                          "sing-box"};

constexpr std::array<std::string_view, 15> kSystemNames = {
    "systemd",          "dbus-daemon",         "dbus-broker",          "pipewire",
    "wireplumber",      "pulseaudio",          "gvfsd",                "at-spi-bus-launcher",
    "at-spi2-registryd", "xdg-desktop-portal", "xdg-document-portal",  "xdg-permission-store",
    "gnome-keyring-daemon", "ssh-agent",       "gpg-agent"};

const std::regex& linuxSystem() {
  // Matched with match_continuous, so each alternative is a prefix: gsd-power is a system name,
  // mygsd- is not.
  static const std::regex re(
      "^(gsd-|gvfs|xdg-|at-spi|ibus|evolution-|tracker|kded|kwin|plasma|baloo|systemd|dbus|pipewire|wireplumber|"
      "pulseaudio|polkit|Xwayland|Xorg|gnome-(shell|session|keyring|software|calendar-server)|goa-|snapd)");
  return re;
}

bool isSystemName(const std::string& name) {
  if (std::find(kSystemNames.begin(), kSystemNames.end(), name) != kSystemNames.end()) return true;
  return std::regex_search(name, linuxSystem(), std::regex_constants::match_continuous);
}

bool neverOffered(const std::string& name) {
  return name.starts_with("kworker") ||
         std::find(kNeverOffered.begin(), kNeverOffered.end(), name) != kNeverOffered.end();
}

std::string lower(const std::string& text) {
  gchar* down = g_utf8_strdown(text.c_str(), gssize(text.size()));
  std::string result = down;
  g_free(down);
  return result;
}

Task<std::vector<InstalledApp>> linuxProcesses() {
  const char* user = g_getenv("USER");
  std::vector<std::string> argv = {"ps"};
  if (user && *user) {
    argv.insert(argv.end(), {"-u", user});
  } else {
    argv.push_back("-e");
  }
  // comm= prints only the command name with an empty header, so no header line needs skipping.
  argv.insert(argv.end(), {"-o", "comm="});
  ProcessSpec command{argv};
  ProcessOutput output = co_await runProcessOutput(std::move(command));
  // ps output may hold invalid UTF-8, so it is made valid before g_utf8_strdown sees it.
  gchar* valid = g_utf8_make_valid(output.out.data(), gssize(output.out.size()));
  std::string text = valid;
  g_free(valid);

  std::vector<InstalledApp> apps;
  std::set<std::string> taken;
  size_t pos = 0;
  // Splitting on \r or \n leaves empty pieces, such as between \r and \n or after a final newline;
  // these are skipped below.
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    gchar* stripped = g_strstrip(g_strndup(text.data() + pos, end - pos));
    std::string name = stripped;
    g_free(stripped);
    pos = end + 1;
    if (name.empty() || neverOffered(name) || !taken.insert(name).second) continue;
    apps.push_back({name, name, isSystemName(name)});
  }
  std::vector<std::pair<std::string, InstalledApp>> keyed;
  for (auto& app : apps) keyed.emplace_back(lower(app.label), std::move(app));
  // Stable, so names whose lower-cased labels are equal keep the order ps gave them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<InstalledApp> sorted;
  for (auto& [key, app] : keyed) sorted.push_back(std::move(app));
  co_return sorted;
}

}  // namespace

Task<std::vector<InstalledApp>> loadInstalledApps() { co_return co_await linuxProcesses(); }

}  // namespace quorvel
