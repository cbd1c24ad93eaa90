#pragma once
// A notice in a card: an icon and a sentence, tinted by what it says.
// Errors (the home page's last error): Danger outline at 50 % with the error
// icon. Attention (a note before a list): an amber tint and outline with the
// info icon. Information: Accent.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/button.h>

#include "kit/widgets/glass_card.h"
#include "kit/widgets/icons.h"

namespace quorvel {

class NoticeCard : public GlassCard {
 public:
  enum class Tone { error, attention, information };

  explicit NoticeCard(Tone tone = Tone::error, const std::string& text = "");
  void setText(const std::string& text);
  // A button under the sentence that does what it asks for ("Оплатить
  // подписку"); an empty label takes it away.
  void setAction(const std::string& label, std::function<void()> onTap);
  Gtk::Button* action() const { return actionButton.get(); }
  std::string text() const { return message.get_text(); }

 private:
  Tone kind;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 10};
  IconView icon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label message;
  std::unique_ptr<Gtk::Button> actionButton;
  std::function<void()> onAction;
};

}  // namespace quorvel
