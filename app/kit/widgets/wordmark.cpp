/*
 * Builds the brand text as gradient text whose style scales from one size value; for example, size
 * 15 gives font size 12.3.
 */
#include "kit/widgets/wordmark.h"


namespace quorvel {

TextStyle QvWordmark::style(double size) {
  TextStyle s;
  s.family = "Unbounded";
  // The 0.82 factor turns the size argument into the font size.
  s.size = 0.82 * size;
  s.weight = 700;
  s.letterSpacing = -0.3;
  return s;
}

QvWordmark::QvWordmark(double size) : GradientText("Quorvel", style(size), gradients::wordmark) {}

}  // namespace quorvel
