#pragma once
// What the desktop gives the pages, handed to them in the page context:
// the host's window, the browser, the click sound. Without a host (widget
// tests, pictures) the window stands still and nothing opens.
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace quorvel {

class WindowControl;
class ScreenGeometry;
class DesktopNotifier;
struct HostPlugins;

class HostServices {
 public:
  // No host: a still window, no browser, the desktop's click sound.
  HostServices();
  // The plug-ins the host registered (not owned; they outlive the pages).
  explicit HostServices(HostPlugins& plugins);
  ~HostServices();
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  WindowControl& window();
  ScreenGeometry* screen();
  // The desktop's notifications; none without a host.
  DesktopNotifier* notifier();
  // The host application's session bus connection; none without a host or
  // without a bus.
  GDBusConnection* sessionBus();

  // Opens a web page in the desktop's browser; false when it could not, and
  // then the page's address goes to the handler set below (which offers it
  // to copy), so no link or pay button ever does nothing at all.
  bool openUrl(const std::string& url);
  void setOnOpenFailed(std::function<void(const std::string&)> handler) { openFailed = std::move(handler); }
  // The click that goes with a press that acts at once (the connect ring).
  void playTap();

  // The installed application's version and build number, once known.
  struct AppVersion {
    std::string version;
    int build = 0;
  };
  std::optional<AppVersion> appVersion() const { return version; }
  void setAppVersion(std::optional<AppVersion> v) { version = std::move(v); }

  // Replace the browser or the click (tests record instead); an empty
  // function gives the host's own back.
  void setUrlOpener(std::function<bool(const std::string&)> opener);
  void setTapPlayer(std::function<void()> player);

 private:
  HostPlugins* plugins = nullptr;
  std::unique_ptr<WindowControl> still;
  std::function<bool(const std::string&)> urlOpener;
  std::function<void()> tapPlayer;
  std::function<void(const std::string&)> openFailed;
  std::optional<AppVersion> version;
};

}  // namespace quorvel
