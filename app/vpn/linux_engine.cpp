#include "vpn/linux_engine.h"

#include <glib.h>

#include "build_config.h"
#include "runtime/process.h"
#include "vpn/desktop_proxy.h"

namespace quorvel {

namespace {

// Directory of the running executable, links resolved.
std::string executableDir() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return ".";
  gchar* dir = g_path_get_dirname(exe);
  std::string result = dir;
  g_free(dir);
  g_free(exe);
  return result;
}

}  // namespace

LinuxVpnEngine::LinuxVpnEngine(EngineOptions options) : LocalXrayEngine(std::move(options)) {}

std::string LinuxVpnEngine::xrayDir() const {
  if (!opts.coreDir.empty()) return opts.coreDir;
  if (*build::kCoreDir) return build::kCoreDir;
  return executableDir() + "/xray";
}

std::string LinuxVpnEngine::savedProxyPath() const {
  std::string dir = opts.stateDir;
  if (dir.empty() && *build::kConfigDir) dir = build::kConfigDir;
  if (dir.empty()) {
    // Read now rather than once per process, like the settings themselves.
    const char* home = g_getenv("XDG_CONFIG_HOME");
    dir = (home && *home ? std::string(home) : std::string(g_get_home_dir()) + "/.config") + "/quorvel";
  }
  return dir + "/desktop-proxy.json";
}

Task<void> LinuxVpnEngine::setSystemProxy(bool on) {
  // Where the settings tool is missing, so is a desktop that reads these
  // settings: nothing to switch.
  if (findProgram("gsettings").empty()) co_return;
  DesktopProxy proxy(savedProxyPath(), opts.socksPort, opts.httpPort);
  if (on)
    proxy.switchOn();
  else
    proxy.switchOff();
  co_await desktopSettingsWritten();
}

}  // namespace quorvel
