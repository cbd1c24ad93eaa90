#pragma once
// A private Wayland desktop for tests: Weston on its own socket in its own
// XDG_RUNTIME_DIR, with the screenshooter enabled and every protocol message
// it receives or sends written to a log.
//
// Two kinds: `headless` is Weston's headless back end, a compositor without a
// seat (no pointer, no keyboard, so no clipboard either); `withSeat` runs
// Weston's X11 back end inside a private Xvfb, which gives the compositor a
// seat with a pointer and a keyboard. Clients find the compositor through
// env(); a test process that talks Wayland itself calls useInThisProcess()
// before GTK opens its display.
#include <map>
#include <string>
#include <vector>

#include "support/loop_test.h"

typedef struct _GSubprocess GSubprocess;

namespace quorvel::test {

class WestonSession {
 public:
  enum class Kind { headless, withSeat };
  explicit WestonSession(Kind kind = Kind::headless, int width = 1600, int height = 1000);
  ~WestonSession();
  WestonSession(const WestonSession&) = delete;
  WestonSession& operator=(const WestonSession&) = delete;

  bool ok() const { return problem.empty(); }
  const std::string& error() const { return problem; }

  // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and GDK_BACKEND=wayland for a client.
  std::map<std::string, std::string> env() const;
  // Points this process at the compositor (and away from any X display).
  void useInThisProcess() const;

  // The colour of the empty desktop around windows, 0xRRGGBB.
  static constexpr unsigned kBackground = 0x404040;

  // Takes a picture of the whole output with weston-screenshooter into
  // `pngPath`; false when none came.
  bool screenshot(const std::string& pngPath) const;
  // Everything the compositor's side of the protocol logged so far: requests
  // as "iface@id.request(args)", events as "-> iface@id.event(args)".
  std::string protocolLog() const;
  // Lines of the protocol log that contain `what`.
  std::vector<std::string> protocolLines(const std::string& what) const;
  // The text on the clipboard, read with wl-paste ("" when there is none or
  // the compositor has no seat to carry one). Runs this thread's main loop
  // meanwhile, so a copy made by this very process can be served.
  std::string clipboardText() const;

  // Starts `argv` as a Wayland client of this compositor with `extraEnv`
  // on top; its standard error goes to `stderrPath`.
  GSubprocess* startClient(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                           const std::string& stderrPath) const;
  // Runs a client to completion; its standard output, "" on failure.
  std::string runClient(const std::vector<std::string>& argv, unsigned timeoutSeconds = 20) const;

 private:
  TempDir runtime;
  TempDir scratch;
  std::string socket;
  std::string xDisplay;
  GSubprocess* xserver = nullptr;
  GSubprocess* compositor = nullptr;
  std::string problem;
};

}  // namespace quorvel::test
