/*
 * Converts Color values into 8-bit ARGB, CSS colour strings and cairo sources, and writes the
 * palette's named colours as CSS definitions. Channels are clamped to 0..1 and rounded to 0..255
 * before any packing or printing.
 */
#include "kit/theme/palette.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

// Rounds to the nearest step: 0.5 gives 127.5, which lround makes 128.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

std::string formatNumber(double v) {
  char buf[32];
  // Three significant digits: 0.9 prints "0.9", 0.123456 prints "0.123".
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

}  // namespace

Color Color::lerp(const Color& from, const Color& to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

std::uint32_t Color::toArgb() const {
  return (std::uint32_t(channel(a)) << 24) | (std::uint32_t(channel(r)) << 16) | (std::uint32_t(channel(g)) << 8) |
         std::uint32_t(channel(b));
}

std::string Color::css() const {
  // Opacity is tested after rounding, so an alpha of 0.999 becomes 255 and prints as "#RRGGBB".
  if (channel(a) == 255) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(r), channel(g), channel(b));
    return buf;
  }
  return "rgba(" + std::to_string(channel(r)) + "," + std::to_string(channel(g)) + "," + std::to_string(channel(b)) +
         "," + formatNumber(std::clamp(a, 0.0, 1.0)) + ")";
}

void Color::setSource(cairo_t* cr) const { cairo_set_source_rgba(cr, r, g, b, a); }

std::string palette::cssDefinitions() {
  std::string out;
  for (const auto& named : cssColors) {
    // Definitions are joined by spaces, never line breaks.
    if (!out.empty()) out += ' ';
    out += std::string("@define-color ") + named.name + " " + named.color.css() + ";";
  }
  return out;
}

}  // namespace quorvel
