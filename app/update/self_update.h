#pragma once
// Self-update from the product's Debian package: the package is downloaded
// into a private per-user directory, installed with administrator rights
// through pkexec and apt-get, then the new program is started and this one
// ends. SelfUpdate keeps no state of its own; its operations are static.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/task.h"

namespace quorvel {

// The administrator-rights dialog was dismissed or refused.
class UpdateCancelled : public Failure {
 public:
  UpdateCancelled();
};

// The fixed places the update relies on and how the program ends. The
// defaults are the installed product's; tests point them at stand-ins.
struct SelfUpdateConfig {
  // The installed program: the update runs only from here, and restarts it.
  std::string installedProgram = "/opt/quorvel/quorvel";
  // Where the privilege and package tools must exist for the update to run.
  std::vector<std::string> privilegeToolPaths{"/usr/bin/pkexec", "/bin/pkexec"};
  std::vector<std::string> packageToolPaths{"/usr/bin/apt-get", "/bin/apt-get"};
  // The running program's own executable; empty: the one of this process.
  std::string ownExecutable;
  // The private download directory; empty: the per-user default,
  // $XDG_CACHE_HOME/quorvel/updates (~/.cache when unset).
  std::string downloadDirectory;
  // A trust anchor accepted besides the system's (the build's, for the demo);
  // empty: the system trust store alone.
  std::string caFile;
  // Ends this program once the new one has started; empty: std::exit.
  std::function<void(int exitCode)> exit;
  // The largest package fetched when the manifest gives no size.
  long long maxDownloadBytes = 512LL << 20;

  static SelfUpdateConfig defaults();
};

class SelfUpdate {
 public:
  // The fraction downloaded (0 to 1), or none when the size is unannounced.
  using Progress = std::function<void(std::optional<double> fraction)>;
  // Ends the VPN connection before the program is replaced.
  using StopVpn = std::function<Task<void>()>;

  // True when this is the installed program (symbolic links resolved) and
  // both the privilege tool and the package tool are present.
  static bool supported();

  // Downloads the package at `url` (https only, at most `expectedBytes` when
  // the manifest gave a size, else at most the configured ceiling), then
  // installs it and restarts. On success the program ends. Raises
  // UpdateCancelled when the rights dialog was refused, another failure when
  // anything else went wrong.
  static Task<void> downloadAndInstall(std::string url, Progress onProgress, StopVpn stopVpn,
                                       std::optional<long long> expectedBytes = std::nullopt);

  // Replaces the configuration (tests); config() is the one in use.
  static void configure(SelfUpdateConfig config);
  static const SelfUpdateConfig& config();

 private:
  // Prepares the private directory and a fresh package file, fetches into it
  // and yields the file's path.
  static Task<std::string> download(std::string url, Progress onProgress, long long maxBytes);
  // The streamed HTTPS download into `file`, refused beyond `maxBytes`.
  static Task<void> fetch(std::string url, std::string file, Progress onProgress, long long maxBytes);
  // Stops the VPN, installs the package and restarts.
  static Task<void> installLinux(std::string file, StopVpn stopVpn);
};

}  // namespace quorvel
