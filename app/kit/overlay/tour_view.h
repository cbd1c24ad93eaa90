#pragma once
// The guided tour over a page: the window dims except for a softly pulsing
// hole around one element at a time, and a card tells what the element is,
// with the step counter, "Пропустить" and "Дальше" ("Всё понятно" on the
// last step). A click on the dimmed layer advances like "Дальше". The tour
// cannot be dismissed with Escape; "Пропустить" ends it at once.
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <optional>
#include <vector>

#include "kit/overlay/tour_step.h"
#include "kit/theme/theme.h"
#include "kit/widgets/animation.h"
#include "kit/widgets/text_button.h"
#include "kit/data/page_tasks.h"
#include "runtime/one_shot.h"
#include "runtime/task.h"

namespace quorvel {

struct TourRect {
  double x = 0, y = 0, width = 0, height = 0;
  double centreY() const { return y + height / 2; }
  bool operator==(const TourRect&) const = default;
};

// Where the step card goes for a focus rectangle in a view of `height`:
// below the rectangle (its top 14 under it) when the rectangle's centre lies
// above 55 % of the height, otherwise above it (its bottom 14 over it).
// Returns the card's top edge.
double tourCardTop(const TourRect& focus, double viewHeight, double cardHeight);
// The hole's corner radius: round ends when the shorter side is over 150.
double tourHoleRadius(const TourRect& focus);

// Paints the dimmed layer with the hole and the ring (`pulse` 0..1).
void paintTourLayer(cairo_t* cr, double width, double height, const std::optional<TourRect>& focus, double pulse);

class TourView : public Gtk::EventBox {
 public:
  // `steps` are the steps to show, all present when the view opens.
  explicit TourView(std::vector<TourStep> steps);
  ~TourView() override;

  // Focuses the first step once the view has drawn its first frame.
  void start();
  // Goes to the next step, or closes after the last one.
  void advance();
  // Closes at once (fading out).
  void skip();

  // Resolves once the view has faded out after its last step or a skip.
  OneShot<bool> finished() const { return done; }
  bool closing() const { return isClosing; }

  int stepIndex() const { return index; }
  int stepCount() const { return int(steps.size()); }
  const std::optional<TourRect>& focusRect() const { return focus; }
  double pulse() const;
  // The card's top edge in the view while a step is shown.
  std::optional<double> cardTop() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_scroll_event(GdkEventScroll* event) override;
  bool on_focus(Gtk::DirectionType direction) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  Task<void> focusCurrent(unsigned generation);
  Task<void> nextFrame();
  Task<void> scrollIntoView(Gtk::Widget& anchor, unsigned generation);
  void showCard();
  void moveFocus(bool backwards);
  void placeCard(bool animate);
  void finish();

  std::vector<TourStep> steps;
  int index = 0;
  unsigned generation = 0;
  std::optional<TourRect> focus;
  bool isClosing = false;
  bool started = false;
  OneShot<bool> done;

  Gtk::Fixed layer;
  Gtk::Box card{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label counter, title, body;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL};
  TextButton skipButton, nextButton;
  double shownTop = 0, fromTop = 0, toTop = 0;

  Animation pulseAnim;
  Animation fade;
  Animation cardMove;
  Animation scrollAnim;
  double scrollFrom = 0, scrollTo = 0;
  Gtk::Adjustment* scrollAdjustment = nullptr;
  // Where the page was before the tour first scrolled it: it goes back
  // there when the tour ends.
  Glib::RefPtr<Gtk::Adjustment> scrolledFirst;
  double scrolledFirstFrom = 0;
  std::optional<OneShot<bool>> scrolled;
  PageTasks tasks;
};

namespace Tour {
// Shows `steps` over `layer` (the pages' overlay) and finishes when the tour
// is closed, or at once when none of the steps' elements is on screen.
// Returns whether a tour was shown.
Task<bool> show(Gtk::Overlay& layer, std::vector<TourStep> steps);
}  // namespace Tour

}  // namespace quorvel
