#pragma once
// The program's item in the desktop panel (org.kde.StatusNotifierItem): an
// icon given as pixels, a tooltip, and a menu served by DbusMenu. It
// registers with the panel's StatusNotifierWatcher whenever one is on the
// bus (again after the panel restarts); where none is, nothing is shown and
// nothing else changes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace quorvel {

class DbusMenu;

class StatusNotifierItem {
 public:
  // One picture of the icon: ARGB32, row by row, in network byte order.
  struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
  };

  // `activate`: a click on the icon itself.
  StatusNotifierItem(GDBusConnection* bus, std::string id, std::string title, const DbusMenu& menu,
                     std::function<void()> activate);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void setIcon(std::vector<Pixmap> pixmaps);
  void setToolTip(const std::string& text);

 private:
  struct Glue;
  void registerWithWatcher();
  void emit(const char* signal);

  GDBusConnection* bus;
  std::string id, title, menuPath;
  std::function<void()> activate;
  std::vector<Pixmap> icon;
  std::string toolTip;
  unsigned registration = 0;
  unsigned watch = 0;
  struct Pending;
  Pending* pending = nullptr;  // the registration call on its way
};

}  // namespace quorvel
