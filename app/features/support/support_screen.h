#pragma once
// The support desk's entry page: an invitation to write (with the Telegram
// bot as the other way) and the list of the user's own tickets. The list
// loads when the page opens, on the refresh gesture, on "Повторить" and
// whenever it comes back into view, that is when a page opened from here
// (the new ticket form, a chat) has ended.
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "api/records.h"
#include "kit/data/load_list.h"
#include "runtime/listeners.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/text_button.h"
#include "features/shared/support_parts.h"

namespace quorvel {

struct PageContext;

class SupportScreen : public AuroraBackground {
 public:
  explicit SupportScreen(PageContext& context);
  ~SupportScreen() override;

  // Loads the ticket list again (without the spinner once a list is shown).
  void load();

  static constexpr const char* kBotUrl = "https://t.me/QuorvelVPN_support_bot";

 protected:
  void on_map() override;

 private:
  void openNewTicket();
  void openTicket(const SupportTicket& ticket);

  PageContext& ctx;
  bool shownBefore = false;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  SupportHeader header;
  Gtk::ScrolledWindow scroll;
  Gtk::Box list{Gtk::ORIENTATION_VERTICAL, 14};
  GlassCard invitation;
  Gtk::Box invitationBox{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label invitationTitle, invitationText;
  GradientButton writeButton;
  TextButton telegramButton;
  LoadList<SupportTicket> tickets;
  Subscription writesEnded;
};

}  // namespace quorvel
