/*
 * TourAnchor tracks a widget through its "destroy" signal with shared state. Free functions place
 * the card and paint the dimmed layer, its hole and pulsing ring; TourView runs the steps. Each
 * step is a coroutine that waits a frame, scrolls the nearest ScrolledWindow to centre the
 * element, measures it, then sets the hole and shows the card. A generation counter, bumped on
 * each advance, skip and resize, makes older coroutines return when they resume. Tour::show keeps
 * only present anchors, overlays a TourView, awaits its end, removes it and puts the keyboard
 * back.
 */
#include "kit/overlay/tour_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "kit/theme/metrics.h"
#include "kit/theme/styles.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/paint.h"
#include "runtime/async.h"

namespace quorvel {

// ---------------------------------------------------------------- TourAnchor

struct TourAnchor::State {
  // Cleared by forgetAnchor when the widget is destroyed; get() then returns null.
  GtkWidget* widget = nullptr;
};

namespace {

// The handler's data is a heap copy of the anchor's shared_ptr, so State lives on while the
// connection exists, whatever happens to the TourAnchor copies.
void forgetAnchor(GtkWidget*, gpointer data) { static_cast<std::shared_ptr<TourAnchor::State>*>(data)->get()->widget = nullptr; }

// Destroy notify of the connection: deletes that heap copy once the handler is dropped.
void dropAnchorRef(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<TourAnchor::State>*>(data); }

}  // namespace

TourAnchor::TourAnchor(Gtk::Widget* widget) {
  // A null widget leaves state empty, so get() and present() report nothing.
  if (!widget || !widget->gobj()) return;
  state = std::make_shared<State>();
  state->widget = widget->gobj();
  // The handler keeps the shared state; "destroy" runs however the widget
  // goes (its C++ owner deleting it, or its container being destroyed).
  g_signal_connect_data(widget->gobj(), "destroy", G_CALLBACK(forgetAnchor), new std::shared_ptr<State>(state),
                        dropAnchorRef, GConnectFlags(0));
}

Gtk::Widget* TourAnchor::get() const {
  if (!state || !state->widget) return nullptr;
  return Glib::wrap(state->widget);
}

bool TourAnchor::present() const {
  Gtk::Widget* w = get();
  // A side of 0 or 1 px counts as not on screen.
  return w && w->get_mapped() && w->get_allocated_width() > 1 && w->get_allocated_height() > 1;
}

// ------------------------------------------------------------------ drawing

double tourCardTop(const TourRect& f, double viewHeight, double cardHeight) {
  // The card goes below the element when the element's centre is above the tourCardSplit share of
  // the view, and above it otherwise. Example: an element at y 100, 40 high, in the upper part
  // gets a card top of 140 plus the gap.
  if (f.centreY() < metrics::tourCardSplit * viewHeight) return f.y + f.height + metrics::tourCardGap;
  return f.y - metrics::tourCardGap - cardHeight;
}

double tourHoleRadius(const TourRect& f) {
  return std::min(f.width, f.height) > metrics::tourRoundHoleSide ? 999 : metrics::tourHoleRadius;
}

void paintTourLayer(cairo_t* cr, double w, double h, const std::optional<TourRect>& focus, double p) {
  cairo_save(cr);
  // With even-odd filling, the hole path lies inside the full rectangle, so its area is crossed
  // twice and stays clear.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, 0, 0, w, h);
  if (focus) paint::roundedRect(cr, focus->x, focus->y, focus->width, focus->height, tourHoleRadius(*focus));
  palette::tourDim.setSource(cr);
  cairo_fill(cr);
  cairo_restore(cr);
  if (!focus) return;
  // As p goes 0 → 1 the ring grows from 2 to 6 px outside the hole, and its opacity from 0.5 to 1.
  double grow = 2 + 4 * p;
  paint::roundedRect(cr, focus->x - grow, focus->y - grow, focus->width + 2 * grow, focus->height + 2 * grow,
                     tourHoleRadius(*focus));
  palette::accent.withOpacity(0.5 + 0.5 * p).setSource(cr);
  cairo_set_line_width(cr, metrics::tourRingWidth);
  cairo_stroke(cr);
}

// ----------------------------------------------------------------- TourView

namespace {

// The pulse animation runs twice this long, linearly; pulse() folds it into a rise and a fall.
constexpr unsigned kPulseMs = 1400;  // 0 → 1, and as long back
constexpr unsigned kFadeInMs = 250;
constexpr unsigned kFadeOutMs = 200;
constexpr unsigned kCardMoveMs = 250;
constexpr unsigned kScrollMs = 300;

TextStyle counterStyle() {
  TextStyle s = QvTheme::body(11.5, 700, palette::accent);
  s.letterSpacing = 1.2;
  return s;
}

TextStyle bodyStyle() {
  TextStyle s = QvTheme::body(14, 400, palette::mutedText);
  s.lineHeight = 1.45;
  return s;
}

}  // namespace

TourView::TourView(std::vector<TourStep> s)
    : steps(std::move(s)),
      skipButton("Пропустить", QvTheme::body(14, 600, palette::mutedText)),
      nextButton("Дальше", QvTheme::body(15, 800, palette::accent)),
      pulseAnim(*this, 2 * kPulseMs, curves::linear),
      fade(*this, kFadeInMs, curves::easeOut),
      cardMove(*this, kCardMoveMs, curves::easeOut),
      scrollAnim(*this, kScrollMs, curves::easeInOut) {
  set_name("tour");
  set_visible_window(false);
  set_above_child(false);
  // The layer itself never holds focus; the keyboard goes to the card's buttons.
  set_can_focus(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK);
  set_hexpand(true);
  set_vexpand(true);
  get_accessible()->set_name("Обучение");

  card.set_name("tour-card");
  card.get_style_context()->add_class(styles::tourCard);
  // The card stays hidden through show_all() calls until showCard() shows it at a measured
  // position.
  card.set_no_show_all(true);
  if (auto acc = card.get_accessible()) acc->set_role(Atk::ROLE_DIALOG);
  counter.set_name("tour-counter");
  counter.set_xalign(0);
  styleLabel(counter, counterStyle());
  title.set_name("tour-title");
  title.set_xalign(0);
  title.set_line_wrap(true);
  title.set_margin_top(6);
  styleLabel(title, QvTheme::heading(17));
  body.set_name("tour-body");
  body.set_xalign(0);
  body.set_line_wrap(true);
  body.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  body.set_margin_top(8);
  styleLabel(body, bodyStyle());
  skipButton.set_name("tour-skip");
  nextButton.set_name("tour-next");
  skipButton.signal_clicked().connect([this] { skip(); });
  nextButton.signal_clicked().connect([this] { advance(); });
  buttons.set_margin_top(6);
  buttons.pack_start(skipButton, false, false);
  buttons.pack_end(nextButton, false, false);
  card.pack_start(counter, false, false);
  card.pack_start(title, false, false);
  card.pack_start(body, false, false);
  card.pack_start(buttons, false, false);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&counter, &title, &body, &buttons, &nextButton})
    w->show();
  // The skip button's visibility is set for each step by showCard().
  skipButton.set_no_show_all(true);
  layer.put(card, int(metrics::tourCardSide), 0);
  add(layer);
  layer.show();

  fade.onStep([this] {
    set_opacity(fade.value());
    // The closing fade reaching 0 is what calls finish().
    if (isClosing && fade.value() <= 0) finish();
  });
  cardMove.onStep([this] {
    shownTop = fromTop + (toTop - fromTop) * cardMove.value();
    layer.move(card, int(metrics::tourCardSide), int(std::lround(shownTop)));
  });
  scrollAnim.onStep([this] {
    // Nothing is moved once scrollAdjustment is cleared; the waiter in scrollIntoView() is still
    // released at the end.
    if (scrollAdjustment) scrollAdjustment->set_value(scrollFrom + (scrollTo - scrollFrom) * scrollAnim.value());
    if (scrollAnim.value() >= 1 && scrolled) scrolled->set(true);
  });
  // The tour starts transparent; start() fades it in.
  fade.jumpTo(0);
}

TourView::~TourView() = default;

double TourView::pulse() const {
  double v = pulseAnim.value();
  // A triangle: v 0 → 0, 0.5 → 1, 1 → 0, so over 2 × 1400 ms the ring rises and then falls.
  return 1 - std::abs(2 * v - 1);
}

std::optional<double> TourView::cardTop() const {
  if (!card.get_visible()) return std::nullopt;
  // The target top, not the animated one.
  return toTop;
}

void TourView::start() {
  // Only the first call starts the fade, the pulse and the first step.
  if (started) return;
  started = true;
  fade.animateTo(1);
  pulseAnim.repeat();
  tasks.run(focusCurrent(generation), "tour step");
}

void TourView::advance() {
  if (isClosing) return;
  // On the last step, advancing ends the tour like skip().
  if (index + 1 >= int(steps.size())) {
    skip();
    return;
  }
  ++index;
  // Bumping the generation makes a pending focusCurrent() for the old step return.
  ++generation;
  // The hole closes and the card hides until the next element is measured.
  focus.reset();
  card.hide();
  queue_draw();
  tasks.run(focusCurrent(generation), "tour step");
}

void TourView::skip() {
  if (isClosing) return;
  isClosing = true;
  // Pending step coroutines return when they resume.
  ++generation;
  pulseAnim.stop();
  // Fade out; the fade's last step finishes the tour.
  fade.animateTo(0, kFadeOutMs);
  // Fallback for when no fade animation is running after animateTo().
  if (!fade.running()) {
    fade.jumpTo(0);
  }
}

void TourView::finish() {
  // A scroll still under way ends where it is; its waiter still hears.
  scrollAdjustment = nullptr;
  // The first page scrolled goes back to its offset from before the tour.
  if (scrolledFirst) scrolledFirst->set_value(scrolledFirstFrom);
  scrolledFirst.reset();
  done.set(true);
}

Task<void> TourView::nextFrame() {
  // Released by the next frame's tick callback, which removes itself by returning false; an
  // unmapped view gets no frames, so it is released at once.
  OneShot<bool> drawn;
  if (get_mapped()) {
    add_tick_callback([drawn](const Glib::RefPtr<Gdk::FrameClock>&) {
      drawn.set(true);
      return false;
    });
  } else {
    drawn.set(true);
  }
  co_await drawn;
}

Task<void> TourView::focusCurrent(unsigned gen) {
  co_await nextFrame();
  // A newer step, a resize or closing took over while this one waited.
  if (gen != generation || isClosing) co_return;
  Gtk::Widget* anchor = steps[index].anchor.get();
  // An element that is gone or unmapped is skipped; on the last step advance() ends the tour.
  if (!anchor || !anchor->get_mapped()) {
    advance();
    co_return;
  }
  co_await scrollIntoView(*anchor, gen);
  if (gen != generation || isClosing) co_return;
  // The element may have gone while the page scrolled: the layer then stays
  // dimmed without a hole until the next click.
  anchor = steps[index].anchor.get();
  if (!anchor || !anchor->get_mapped()) co_return;
  int x = 0, y = 0;
  int w = anchor->get_allocated_width(), h = anchor->get_allocated_height();
  // translate_coordinates fails when the two widgets share no toplevel; the step is skipped then.
  if (w <= 1 || h <= 1 || !anchor->translate_coordinates(*this, 0, 0, x, y)) {
    advance();
    co_return;
  }
  const double m = metrics::tourHoleMargin;
  // The hole is the element grown by the margin on every side: 100 × 40 becomes 100 + 2m by 40 +
  // 2m.
  focus = TourRect{x - m, y - m, w + 2 * m, h + 2 * m};
  showCard();
  queue_draw();
}

Task<void> TourView::scrollIntoView(Gtk::Widget& anchor, unsigned gen) {
  Gtk::ScrolledWindow* scroller = nullptr;
  // Only the nearest ScrolledWindow above the element is scrolled.
  for (Gtk::Widget* p = anchor.get_parent(); p; p = p->get_parent()) {
    if ((scroller = dynamic_cast<Gtk::ScrolledWindow*>(p))) break;
  }
  if (!scroller) co_return;
  auto adj = scroller->get_vadjustment();
  // Where the element shows in the scrolled window now, plus the offset
  // scrolled so far: its place in the content.
  int x = 0, y = 0;
  if (!anchor.translate_coordinates(*scroller, 0, 0, x, y)) co_return;
  double page = adj->get_page_size();
  // Centres the element: value 300, y 500, height 40, page 600 gives 300 + 500 + 20 − 300 = 520,
  // putting its centre at 820, the middle of the page.
  double target = adj->get_value() + y + anchor.get_allocated_height() / 2.0 - page / 2;
  // Kept within [lower, upper − page]; the max keeps the range valid when the content is shorter
  // than the page.
  target = std::clamp(target, adj->get_lower(), std::max(adj->get_lower(), adj->get_upper() - page));
  if (std::abs(target - adj->get_value()) < 0.5) co_return;
  // Only the first scrolled adjustment and its starting value are kept, for finish() to restore.
  if (!scrolledFirst) {
    scrolledFirst = adj;
    scrolledFirstFrom = adj->get_value();
  }
  scrollAdjustment = adj.get();
  scrollFrom = adj->get_value();
  scrollTo = target;
  scrolled.emplace();
  // Held locally, since a later scroll emplaces a new scrolled.
  OneShot<bool> wait = *scrolled;
  scrollAnim.jumpTo(0);
  scrollAnim.animateTo(1);
  co_await wait;
  // A newer step owns scrollAdjustment now, so it is left alone.
  if (gen != generation) co_return;
  scrollAdjustment = nullptr;
  // Let the page lay out at its new offset before it is measured.
  co_await nextFrame();
}

void TourView::showCard() {
  const TourStep& s = steps[index];
  bool last = index + 1 == int(steps.size());
  // Example: index 1 of four steps reads "2 из 4".
  counter.set_text(std::to_string(index + 1) + " из " + std::to_string(steps.size()));
  title.set_text(s.title);
  body.set_text(s.body);
  skipButton.set_visible(!last);
  nextButton.setText(last ? "Всё понятно" : "Дальше");
  if (auto acc = card.get_accessible()) {
    acc->set_name(s.title);
    acc->set_description(s.body);
  }
  // advance() hides the card, so only a re-measure after a resize finds it shown and slides it.
  bool wasShown = card.get_visible();
  card.show();
  placeCard(wasShown);
  // The keyboard lands on the main button of every step.
  nextButton.grab_focus();
}

void TourView::placeCard(bool animate) {
  if (!focus) return;
  // The card is inset by tourCardSide on both sides and is at least 1 px wide.
  int width = std::max(1, get_allocated_width() - int(2 * metrics::tourCardSide));
  card.set_size_request(width, -1);
  // The layer gives the card its minimum height for that width.
  int minimum = 0, natural = 0;
  card.get_preferred_height_for_width(width, minimum, natural);
  double top = tourCardTop(*focus, get_allocated_height(), minimum);
  // Slides only a card already on screen; otherwise the card jumps straight to its place.
  if (animate && card.get_mapped()) {
    fromTop = shownTop;
    toTop = top;
    cardMove.jumpTo(0);
    cardMove.animateTo(1);
  } else {
    fromTop = toTop = shownTop = top;
    cardMove.jumpTo(1);
    layer.move(card, int(metrics::tourCardSide), int(std::lround(top)));
  }
}

bool TourView::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  paintTourLayer(ctx->cobj(), get_allocated_width(), get_allocated_height(), focus, pulse());
  return Gtk::EventBox::on_draw(ctx);
}

bool TourView::on_button_press_event(GdkEventButton* e) {
  // Other buttons and double or triple presses are taken and ignored.
  if (e->type != GDK_BUTTON_PRESS || e->button != 1) return true;
  if (card.get_visible()) {
    Gtk::Allocation a = card.get_allocation();
    Gtk::Allocation self = get_allocation();
    // The press position in the card's coordinates; presses on the card are taken without
    // advancing, and presses anywhere else move on.
    double cx = e->x - (a.get_x() - self.get_x()), cy = e->y - (a.get_y() - self.get_y());
    if (cx >= 0 && cy >= 0 && cx < a.get_width() && cy < a.get_height()) return true;
  }
  advance();
  return true;
}

bool TourView::on_key_press_event(GdkEventKey* e) {
  // No way out through Escape: the tour ends by its buttons only.
  if (e->keyval == GDK_KEY_Escape) return true;
  // Tab and the arrows move between the card's buttons and never leave the
  // tour (the window's own focus chain would go to the page below).
  bool backwards = false;
  switch (e->keyval) {
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Up: backwards = true; [[fallthrough]];
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Down: {
      // Shift+Tab reported as Tab also goes backwards.
      if (e->keyval == GDK_KEY_Tab && (e->state & GDK_SHIFT_MASK)) backwards = true;
      moveFocus(backwards);
      return true;
    }
    default: break;
  }
  return Gtk::EventBox::on_key_press_event(e);
}

void TourView::moveFocus(bool backwards) {
  if (!card.get_visible()) return;
  std::vector<Gtk::Widget*> order;
  if (skipButton.get_visible()) order.push_back(&skipButton);
  order.push_back(&nextButton);
  int at = -1;
  for (int i = 0; i < int(order.size()); ++i)
    if (order[i]->is_focus()) at = i;
  int n = int(order.size());
  // Wraps both ways. Example with both buttons (n 2): from 1, forward gives 0 and backwards gives
  // (1 + 1) % 2 = 0; with none focused, forward picks the first and backwards the last.
  int next = at < 0 ? (backwards ? n - 1 : 0) : (at + (backwards ? n - 1 : 1)) % n;
  order[next]->grab_focus();
}

bool TourView::on_scroll_event(GdkEventScroll*) {
  // The page below stays where the tour put it.
  return true;
}

bool TourView::on_focus(Gtk::DirectionType direction) {
  // Without a card there is nothing to focus here; with one, GTK's focus moves cycle the card's
  // buttons.
  if (!card.get_visible()) return false;
  moveFocus(direction == Gtk::DIR_TAB_BACKWARD || direction == Gtk::DIR_UP || direction == Gtk::DIR_LEFT);
  return true;
}

void TourView::on_size_allocate(Gtk::Allocation& allocation) {
  // Compared before the base call, which makes the allocated size the new one.
  bool resized = allocation.get_width() != get_allocated_width() || allocation.get_height() != get_allocated_height();
  Gtk::EventBox::on_size_allocate(allocation);
  if (!resized || !focus || isClosing) return;
  // The window changed size: measure the element again.
  ++generation;
  // A fresh generation drops any measurement under way and measures again at the new size.
  tasks.run(focusCurrent(generation), "tour step");
}

void TourView::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::EventBox::on_hierarchy_changed(previous);
  // Taken off the window (its page went away): the tour is over.
  if (started && !get_toplevel()->get_is_toplevel()) {
    isClosing = true;
    finish();
  }
}

Task<bool> Tour::show(Gtk::Overlay& layer, std::vector<TourStep> steps) {
  std::vector<TourStep> kept;
  for (auto& s : steps)
    if (s.anchor.present()) kept.push_back(std::move(s));
  // When no step has an element on screen, nothing is shown and the result is false.
  if (kept.empty()) co_return false;
  // Where the keyboard was: it goes back there when the tour ends, or to
  // the page's first control when that is gone.
  auto* window = dynamic_cast<Gtk::Window*>(layer.get_toplevel());
  Gtk::Widget* before = window ? window->get_focus() : nullptr;
  GtkWidget* remembered = before ? before->gobj() : nullptr;
  // The weak pointer clears remembered if that widget is destroyed during the tour.
  if (remembered) g_object_add_weak_pointer(G_OBJECT(remembered), reinterpret_cast<gpointer*>(&remembered));
  auto view = std::make_unique<TourView>(std::move(kept));
  layer.add_overlay(*view);
  view->show();
  view->start();
  co_await view->finished();
  // Off the layer already: the page went away, and the layer with it.
  const bool onLayer = view->get_parent() == &layer;
  // Removed only while still on the layer; the unique_ptr then deletes the view.
  if (onLayer) static_cast<Gtk::Container&>(layer).remove(*view);
  view.reset();
  if (remembered) g_object_remove_weak_pointer(G_OBJECT(remembered), reinterpret_cast<gpointer*>(&remembered));
  // With the layer gone there is no focus to restore.
  if (!onLayer) co_return true;
  window = dynamic_cast<Gtk::Window*>(layer.get_toplevel());
  // Only when nothing holds the focus and the layer is still shown.
  if (window && !window->get_focus() && layer.get_mapped()) {
    if (remembered && gtk_widget_get_mapped(remembered)) gtk_widget_grab_focus(remembered);
    else layer.child_focus(Gtk::DIR_TAB_FORWARD);
  }
  co_return true;
}

}  // namespace quorvel
