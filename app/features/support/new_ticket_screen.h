/*
 * Declares the new ticket page. Besides the widgets, it holds a few flags that coordinate its
 * handlers. syncingChips and limiting keep the chip and insert handlers from re-entering. busy
 * covers one send in flight, and focused makes the first-map focus grab happen once.
 */
#pragma once
// The form that opens a ticket: an optional topic, the description, an
// optional screenshot and the diagnostic record (on by default). Sent, it
// gives its place to the new ticket's chat.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "features/shared/support_parts.h"
#include "kit/data/page_tasks.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/gradient_button.h"

namespace quorvel {

struct PageContext;

class NewTicketScreen : public AuroraBackground {
 public:
  explicit NewTicketScreen(PageContext& context);
  ~NewTicketScreen() override;

  static const std::vector<std::string>& topics();
  // Enforced by the field's insert handler, which cuts inserted text to the room left.
  static constexpr int kMaxChars = 5000;
  static constexpr int kMinLines = 5, kMaxLines = 12;

 protected:
  void on_map() override;

 private:
  void chooseTopic(int index);
  void refreshSend();
  void setPicture(std::optional<Bytes> bytes);
  Task<void> attach();
  Task<void> sendNow();
  std::string trimmedText() const;

  PageContext& ctx;
  // Index into topics(); nullopt while no chip is chosen.
  std::optional<int> topic;
  // Bytes of the attached screenshot, nullopt without one; they are sent with the ticket.
  std::optional<Bytes> picture;
  bool busy = false;
  bool syncingChips = false;
  bool limiting = false;
  bool focused = false;

  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  SupportHeader header;
  Gtk::ScrolledWindow scroll;
  Gtk::Box form{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::FlowBox chips;
  std::vector<std::unique_ptr<Gtk::ToggleButton>> chipButtons;
  Gtk::Overlay fieldOverlay;
  Gtk::ScrolledWindow fieldScroller;
  Gtk::TextView field;
  Gtk::Label hint;
  Gtk::Box pictureSlot{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button attachButton;
  std::unique_ptr<support::ImagePreview> preview;
  Gtk::Box diagnosticsRow{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label diagnosticsTitle, diagnosticsText;
  Gtk::Switch diagnostics;
  GradientButton sendButton;
  // Declared last, so it is destroyed before every other member.
  PageTasks tasks;
};

}  // namespace quorvel
