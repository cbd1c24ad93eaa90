#pragma once
// The staff chat of one ticket: the header with a menu of statuses, the
// ticket author's card, the conversation (refreshing itself) and the reply
// field. Staff messages are "mine".
#include <gtkmm/box.h>
#include <gtkmm/menubutton.h>

#include <memory>
#include <string>

#include "kit/data/page_tasks.h"
#include "features/admin/admin_pieces.h"

namespace quorvel {
struct PageContext;
class SupportChat;
class SupportHeader;
}  // namespace quorvel

namespace quorvel::admin {

// The status menu: the entry's text and the status it sets.
struct StatusEntry {
  const char* label;
  const char* status;
};
extern const StatusEntry kStatusEntries[3];

class AdminTicketScreen : public AuroraBackground {
 public:
  AdminTicketScreen(PageContext& context, long long ticketId);
  ~AdminTicketScreen() override;

  SupportChat& chat() { return *conversation; }
  std::string title() const;
  bool expanded() const { return open; }
  // Sets the ticket's status, then reloads the chat.
  void setStatus(const std::string& status);

 private:
  Task<void> setStatusNow(std::string status);

  PageContext& ctx;
  long long id;
  std::string titleText;
  bool open = false;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  Gtk::MenuButton menuButton;
  std::unique_ptr<SupportHeader> header;
  std::unique_ptr<SupportChat> conversation;
  PageTasks tasks;
};

}  // namespace quorvel::admin
