/*
 * Implements the button's four states with two stacks: iconStack switches between the animated
 * glyph and a spinner, and labels cross-fades between two labels used in turn. setState looks up
 * the icon, colour and text for the state. It redraws the glyph only when the icon or colour
 * changes, and it writes a new text into whichever label is hidden before showing it, so old and
 * new text fade across each other. The glyph's single appear animation drives both its scale and
 * its opacity.
 */
#include "features/servers/refresh_sub_button.h"

#include <cmath>

#include "kit/icons/glyphs.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/spinner.h"

namespace quorvel {

namespace {

constexpr int kIcon = 18;

// Ease-out with a slight overshoot at the end.
double easeOutBack(double t) {
  // At t=0 this gives 1 − 2.70158 + 1.70158 = 0 and at t=1 it gives 1; in between it rises past 1,
  // e.g. t=0.8 gives 1 − 0.0216 + 0.0681 ≈ 1.046, then settles.
  const double c1 = 1.70158, c3 = c1 + 1;
  return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

Icon iconFor(RefreshSubButton::State s) {
  switch (s) {
    case RefreshSubButton::State::succeeded: return glyphs::checkCircle();
    case RefreshSubButton::State::failed: return glyphs::crossCircle();
    default: return glyphs::sync();
  }
}

Color colorFor(RefreshSubButton::State s) {
  switch (s) {
    case RefreshSubButton::State::succeeded: return palette::success;
    case RefreshSubButton::State::failed: return palette::danger;
    default: return palette::mutedText;
  }
}

const char* textFor(RefreshSubButton::State s) {
  switch (s) {
    case RefreshSubButton::State::succeeded: return "Обновлено";
    case RefreshSubButton::State::failed: return "Не удалось";
    default: return "Обновить";
  }
}

}  // namespace

// The icon that fades and scales in whenever it changes.
class RefreshSubButton::Glyph : public Gtk::DrawingArea {
 public:
  // Starts fully shown, so the first icon appears without animating.
  Glyph() : appear(*this, 260, curves::linear) {
    set_size_request(kIcon, kIcon);
    appear.jumpTo(1);
  }
  void set(Icon i, Color c) {
    icon = std::move(i);
    color = c;
    // Restarts from 0 on every change, so a new icon grows from nothing even in the middle of an
    // earlier animation.
    appear.jumpTo(0);
    appear.animateTo(1);
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override {
    cairo_t* cr = ctx->cobj();
    double t = appear.value();
    double scale = std::max(0.0, easeOutBack(t));
    // Translating, scaling and translating back scales about the centre, so the icon stays centred
    // as it grows.
    cairo_translate(cr, kIcon / 2.0, kIcon / 2.0);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -kIcon / 2.0, -kIcon / 2.0);
    // Painting into a group and then painting the group with alpha t fades the icon evenly, even
    // where its strokes overlap.
    cairo_push_group(cr);
    icon.paint(cr, 0, 0, kIcon, color);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, t);
    return true;
  }

 private:
  Icon icon = glyphs::sync();
  Color color = palette::mutedText;
  Animation appear;
};

RefreshSubButton::RefreshSubButton()
    : glyph(std::make_unique<Glyph>()), spinner(std::make_unique<ProgressSpinner>(kIcon, 2, palette::mutedText)) {
  set_name("refresh-servers");
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("qv-text-action");
  iconStack.add(*glyph, "icon");
  iconStack.add(*spinner, "busy");
  iconStack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  iconStack.set_transition_duration(260);
  labels.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  labels.set_transition_duration(200);
  // Non-homogeneous with interpolated size, so the button's width animates between label lengths
  // instead of always reserving the widest.
  labels.set_hhomogeneous(false);
  labels.set_interpolate_size(true);
  labels.add(labelA, "a");
  labels.add(labelB, "b");
  row.pack_start(iconStack, false, false);
  row.pack_start(labels, false, false);
  add(row);
  show_all();
  // Only labelA is filled here; onA starts true, so it is the label shown first.
  labelA.set_text(textFor(State::idle));
  styleLabel(labelA, QvTheme::body(13, 700, palette::mutedText));
  get_accessible()->set_name("Обновить список серверов");
  iconStack.set_visible_child("icon");
}

RefreshSubButton::~RefreshSubButton() = default;

void RefreshSubButton::setState(State s) {
  State before = shown;
  shown = s;
  set_sensitive(s != State::busy);
  Color c = colorFor(s);
  if (s == State::busy) {
    iconStack.set_visible_child("busy");
  } else {
    // The glyph animates when leaving busy, when the old icon is empty or when the colour changes;
    // e.g. busy to succeeded always animates.
    if (before == State::busy || iconFor(before).empty() || colorFor(before) != c) glyph->set(iconFor(s), c);
    iconStack.set_visible_child("icon");
  }
  std::string text = textFor(s);
  Gtk::Label& current = onA ? labelA : labelB;
  // Switches labels when the text or colour differs. Example: idle to busy keeps "Обновить" in the
  // same colour, so the label stays put.
  if (current.get_text() != text || !(colorFor(before) == c)) {
    Gtk::Label& next = onA ? labelB : labelA;
    next.set_text(text);
    styleLabel(next, QvTheme::body(13, 700, c));
    onA = !onA;
    labels.set_visible_child(next);
  }
  // While busy the visible text still reads "Обновить", so the description says "Обновляется".
  get_accessible()->set_description(s == State::busy ? "Обновляется" : text);
}

// Reads the label currently in view, which onA names.
std::string RefreshSubButton::labelText() const { return (onA ? labelA : labelB).get_text(); }

Color RefreshSubButton::color() const { return colorFor(shown); }

}  // namespace quorvel
