#pragma once
// A flat menu served over D-Bus (com.canonical.dbusmenu), the menu of the
// status indicator: the desktop's panel draws it and sends back the clicks.
#include <functional>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace quorvel {

class DbusMenu {
 public:
  struct Item {
    std::string label;  // empty with `separator`
    bool enabled = true;
    bool separator = false;
    std::function<void()> action;
  };

  DbusMenu(GDBusConnection* bus, const char* path);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Replaces the items (ids 1, 2, … in this order) and tells the panel.
  void setItems(std::vector<Item> items);
  const char* path() const { return objectPath.c_str(); }

 private:
  struct Glue;
  GDBusConnection* bus;
  std::string objectPath;
  unsigned registration = 0;
  unsigned revision = 1;
  std::vector<Item> items;
  unsigned pendingClick = 0;
};

}  // namespace quorvel
