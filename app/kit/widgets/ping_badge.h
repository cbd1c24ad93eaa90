#pragma once
// The ping badge of the server card and the server picker.
#include <gtkmm/box.h>

#include <optional>
#include <string>

#include "kit/widgets/pill.h"
#include "kit/widgets/spinner.h"

namespace quorvel {

// The colour and text of a ping: below 80 ms Success, 80 to 179 ms Warning,
// 180 ms and more Danger, none Muted text; "—" or "<n> мс".
Color pingColor(std::optional<int> pingMs);
std::string pingText(std::optional<int> pingMs);

// A ping in milliseconds (or none) and whether a measurement runs: while
// measuring with no ping known, a small spinner; otherwise an 8 × 8 dot and
// the text, 12.5 weight 700, both in the ping colour (a pill without fill).
class PingBadge : public Gtk::Box {
 public:
  PingBadge(std::optional<int> pingMs = std::nullopt, bool measuring = false);
  void set(std::optional<int> pingMs, bool measuring);

  bool spinnerShown() const { return spinner.get_visible(); }
  std::string text() const { return pill.text(); }
  Color color() const { return pingColor(ping); }

 private:
  std::optional<int> ping;
  bool measuring = false;
  ProgressSpinner spinner;
  Pill pill;
};

}  // namespace quorvel
