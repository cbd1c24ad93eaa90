#pragma once
// A notice in a card: an icon and a sentence, tinted by what it says.
// Errors (the home page's last error): Danger outline at 50 % with the error
// icon. Attention (a note before a list): an amber tint and outline with the
// info icon. Information: Accent.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

#include "kit/widgets/ui.h"

namespace quorvel {

class NoticeCard : public GlassCard {
 public:
  enum class Tone { error, attention, information };

  explicit NoticeCard(Tone tone = Tone::error, const std::string& text = "");
  void setText(const std::string& text);
  std::string text() const { return message.get_text(); }
  Tone tone() const { return kind; }

 private:
  Tone kind;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 10};
  IconView icon;
  Gtk::Label message;
};

}  // namespace quorvel
