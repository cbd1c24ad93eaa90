#pragma once
// The small pieces of the support desk that the ticket list, the new ticket
// form, the chat and the staff console share.
#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

#include "api/client.h"
#include "api/records.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pill.h"
#include "kit/widgets/text_button.h"
#include "kit/data/page_tasks.h"
#include "runtime/task.h"

namespace quorvel {

// The header row of a support screen: a back arrow that closes the screen,
// the title on one line (cut with an ellipsis) and an optional control at
// the right end (the staff ticket screen puts its menu there).
class SupportHeader : public Gtk::Box {
 public:
  SupportHeader(const std::string& title, std::function<void()> back, Gtk::Widget* action = nullptr);
  void setTitle(const std::string& title) { heading.set_text(title); }
  std::string title() const { return heading.get_text(); }

 private:
  Gtk::Button backButton;
  Gtk::Label heading;
};

// The status badge: "Решено" in Success, "В работе" in Warning, anything
// else "Открыто" in Accent, on the same colour at 14 %.
class SupportStatusChip : public Pill {
 public:
  explicit SupportStatusChip(const std::string& status);
  void setStatus(const std::string& status);

  static std::string label(const std::string& status);
  static Color color(const std::string& status);
};

// One ticket in a list. A tap anywhere runs `tap`. In staff view the title
// is the owner's e-mail and a second line carries "#id · subject".
class SupportTicketTile : public GlassCard {
 public:
  SupportTicketTile(const SupportTicket& ticket, std::function<void()> tap, bool staffView);

 private:
  Gtk::Button button;
  Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Box top{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box bottom{Gtk::ORIENTATION_HORIZONTAL, 10};
  std::unique_ptr<Gtk::Widget> unreadDot;
  Gtk::Label title, secondLine, lastText, when;
  SupportStatusChip chip;
};

namespace support {

// A centred notice: a 40 px icon, the text under it and, with a retry
// action, the text button "Повторить".
class Info : public Gtk::Box {
 public:
  Info(Icon icon, const std::string& text, std::function<void()> retry = {});
  std::string text() const { return message.get_text(); }

 private:
  IconView iconView;
  Gtk::Label message;
  std::unique_ptr<TextButton> retryButton;
};

// The thumbnail of a picture about to be sent: 120 px high, scaled to cover,
// rounded, with a dark round close button over its top right corner. The
// pixels are made off the main loop; a picture icon stands in meanwhile, and
// for bytes that give no picture.
class ImagePreview : public Gtk::Overlay {
 public:
  ImagePreview(const Bytes& bytes, std::function<void()> remove);
  ~ImagePreview() override;

  // The pixels are in.
  bool shown() const;

 private:
  class Thumb;
  Task<void> decode(std::shared_ptr<const Bytes> bytes);

  std::unique_ptr<Thumb> thumb;
  Gtk::Button close;
  PageTasks tasks;  // last: goes first
};

}  // namespace support
}  // namespace quorvel
