#pragma once
// The user's chat about one ticket: the header with the ticket's subject and
// the conversation below it. Reading the thread is what marks the answers as
// seen on the server; the badge then follows the server's count.
#include <gtkmm/box.h>

#include <string>

#include "features/shared/support_chat.h"
#include "features/shared/support_parts.h"
#include "kit/widgets/aurora_background.h"

namespace quorvel {

struct PageContext;

class TicketScreen : public AuroraBackground {
 public:
  // `refreshMs`: how often the conversation asks for new messages.
  TicketScreen(PageContext& context, long long ticketId, const std::string& title,
               unsigned refreshMs = SupportChat::kRefreshMs);

  SupportChat& chat() { return conversation; }

 private:
  PageContext& ctx;
  long long id;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  SupportHeader header;
  SupportChat conversation;
};

}  // namespace quorvel
