#pragma once
// A thin progress bar: a fraction, or a sliding segment while the size is
// unknown (animated from the frame clock, only while shown).
#include <optional>

#include "kit/theme/theme.h"
#include "kit/widgets/animation.h"
#include "kit/widgets/canvas.h"

namespace quorvel {

class ProgressLine : public Canvas {
 public:
  ProgressLine(Color color, Color track);
  // None: indeterminate.
  void setFraction(std::optional<double> fraction);
  std::optional<double> fraction() const { return value; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Color color, track;
  std::optional<double> value;
  Animation slide;
};

}  // namespace quorvel
