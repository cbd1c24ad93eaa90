/*
 * Builds a tinted notice card from a tone and a sentence. The tone picks the outline colour, the
 * icon, the widget name and the style class, and the sentence wraps in a column beside the icon.
 * setText changes the sentence and the card's accessible name together. setAction adds, relabels
 * or removes one button under the sentence, and a click runs whichever callback was given last.
 */
#include "kit/layout/notice_card.h"

#include "kit/icons/glyphs.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/text_button.h"

namespace quorvel {

namespace {

// Maps a tone to its colour; the return after the switch gives Danger to a value outside the three
// tones.
Color toneColor(NoticeCard::Tone tone) {
  switch (tone) {
    case NoticeCard::Tone::error: return palette::danger;
    case NoticeCard::Tone::attention: return palette::warning;
    case NoticeCard::Tone::information: return palette::accent;
  }
  return palette::danger;
}

// The card outline is the tone's colour at half opacity.
Color toneOutline(NoticeCard::Tone tone) { return toneColor(tone).withOpacity(0.5); }

}  // namespace

NoticeCard::NoticeCard(Tone tone, const std::string& text)
    : GlassCard(Insets::symmetric(16, 12), toneOutline(tone)),
      kind(tone),
      icon(tone == Tone::error ? glyphs::error() : glyphs::info(), 20, toneColor(tone)) {
  // Only errors are named error-notice, and only attention gets its own style class.
  set_name(tone == Tone::error ? "error-notice" : "notice");
  get_style_context()->add_class(tone == Tone::attention ? "qv-notice-attention" : "qv-notice");
  icon.set_valign(Gtk::ALIGN_START);
  row.pack_start(icon, false, false);
  TextStyle style = QvTheme::body(13.5);
  style.lineHeight = 1.35;
  message.set_line_wrap(true);
  message.set_xalign(0);
  styleLabel(message, style);
  texts.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(message, false, false);
  row.pack_start(texts, true, true);
  setChild(row);
  show_all();
  // Going through setText sets the card's accessible name to the first sentence too.
  setText(text);
}

void NoticeCard::setAction(const std::string& label, std::function<void()> onTap) {
  // The callback is stored before the label is checked, so an empty label also replaces it.
  onAction = std::move(onTap);
  if (label.empty()) {
    if (actionButton) texts.remove(*actionButton);
    actionButton.reset();
    return;
  }
  if (!actionButton) {
    auto button = std::make_unique<TextButton>(label, QvTheme::body(13.5, 700, toneColor(kind)),
                                               toneColor(kind).withOpacity(0.14));
    button->set_name("notice-action");
    button->set_halign(Gtk::ALIGN_START);
    // The handler reads the member at click time, so a later setAction with a new callback needs
    // no new connection.
    button->signal_clicked().connect([this] {
      if (onAction) onAction();
    });
    texts.pack_start(*button, false, false);
    button->show();
    actionButton = std::move(button);
  } else {
    // A second call with a label only changes the text of the existing button.
    static_cast<TextButton&>(*actionButton).setText(label);
  }
  actionButton->get_accessible()->set_name(label);
}

void NoticeCard::setText(const std::string& text) {
  message.set_text(text);
  get_accessible()->set_name(text);
}

}  // namespace quorvel
