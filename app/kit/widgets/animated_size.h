#pragma once
// Layout helpers the pages share:
//   AnimatedSize  a single-child container whose height follows its child's
//                 over a short animation instead of jumping (cards whose
//                 contents change);
//   CappedColumn  a vertical box that asks for no more than a given width, so
//                 a centred column stays readable on a wide window and
//                 narrows on a small one.
#include <gtkmm/bin.h>
#include <gtkmm/box.h>

#include <optional>

#include "kit/widgets/animation.h"

namespace quorvel {

class AnimatedSize : public Gtk::Bin {
 public:
  explicit AnimatedSize(unsigned durationMs = 250);

  bool animating() const { return tween.running(); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int heightFor(int width) const;

  // Measuring is logically const; the animation state follows what is measured.
  mutable Animation tween;
  mutable std::optional<int> settled;
  mutable int shown = 0;
  mutable bool measuring = false;
};

class CappedColumn : public Gtk::Box {
 public:
  explicit CappedColumn(int maxWidth, int spacing = 0);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  int cap;
};

}  // namespace quorvel
