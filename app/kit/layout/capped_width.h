#pragma once
// Holds one child at most `maxWidth` wide, centred in whatever width it is
// given: a maximised window keeps its page's column readable instead of
// stretching it from edge to edge. Heights follow the width the child gets.
#include <gtkmm/bin.h>

namespace quorvel {

// The column width of the pages a person reads top to bottom (home, settings).
constexpr int kPageColumnMaxWidth = 640;

class CappedWidth : public Gtk::Bin {
 public:
  // 0: no cap.
  explicit CappedWidth(int maxWidth);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int capped(int width) const { return cap > 0 && width > cap ? cap : width; }
  int cap;
};

}  // namespace quorvel
