#pragma once
// The desktop's notifications, sent by the host under the application id (so
// the desktop shows them with the program's name and icon).
#include <functional>
#include <string>

namespace quorvel {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Shows the notification `id`, or replaces the one shown under that id.
  virtual void send(const std::string& id, const std::string& title, const std::string& body) = 0;
  // Takes the notification `id` away, when it is still shown.
  virtual void withdraw(const std::string& id) = 0;
  // Called with a notification's id when the person activates it; one
  // handler, the last one set.
  virtual void onActivated(std::function<void(const std::string& id)> handler) = 0;
};

}  // namespace quorvel
