#include "vpn/linux_engine.h"

#include <glib.h>

#include "build_config.h"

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

Task<int> set(std::string schema, std::string key, std::string value) {
  // Named first: GCC 12 cannot keep a braced list in an await expression.
  ProcessSpec command{{"gsettings", "set", std::move(schema), std::move(key), std::move(value)}};
  co_return co_await runProcess(std::move(command));
}

}  // namespace

LinuxVpnEngine::LinuxVpnEngine(EngineOptions options) : LocalXrayEngine(std::move(options)) {}

std::string LinuxVpnEngine::xrayDir() const {
  if (!opts.coreDir.empty()) return opts.coreDir;
  if (*build::kCoreDir) return build::kCoreDir;
  return executableDir() + "/xray";
}

Task<void> LinuxVpnEngine::setSystemProxy(bool on) {
  ProcessSpec which{{"which", "gsettings"}};
  if (co_await runProcess(std::move(which)) != 0) co_return;
  if (!on) {
    co_await set("org.gnome.system.proxy", "mode", "none");
    co_return;
  }
  const std::string socksPort = std::to_string(opts.socksPort);
  const std::string httpPort = std::to_string(opts.httpPort);
  const std::string base = "org.gnome.system.proxy.";
  co_await set("org.gnome.system.proxy", "mode", "manual");
  co_await set("org.gnome.system.proxy.socks", "host", "127.0.0.1");
  co_await set("org.gnome.system.proxy.socks", "port", socksPort);
  co_await set(base + "http", "host", "127.0.0.1");
  co_await set(base + "http", "port", httpPort);
  co_await set(base + "https", "host", "127.0.0.1");
  co_await set(base + "https", "port", httpPort);
  co_await set("org.gnome.system.proxy", "ignore-hosts", "['localhost', '127.0.0.0/8', '::1']");
}

}  // namespace quorvel
