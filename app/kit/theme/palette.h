#pragma once
// The palette: the one place where the application's colours are written.
// Custom drawing takes them from here; the CSS theme gets the named ones as
// @define-color lines (cssColors below) and uses only those names.
#include <array>
#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;

namespace quorvel {

// A colour with straight (not premultiplied) alpha, channels 0..1.
struct Color {
  double r = 0, g = 0, b = 0, a = 1;

  // From 0xAARRGGBB.
  static constexpr Color argb(std::uint32_t v) {
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, ((v >> 24) & 0xFF) / 255.0};
  }
  // The same colour with its opacity replaced by `opacity` ("Accent at 22 %").
  constexpr Color withOpacity(double opacity) const { return {r, g, b, opacity}; }
  // Linear blend, t = 0 gives `from`, 1 gives `to`.
  static Color lerp(const Color& from, const Color& to, double t);
  std::uint32_t toArgb() const;
  // "#RRGGBB" when opaque, else "rgba(r,g,b,a)", for CSS.
  std::string css() const;
  void setSource(cairo_t* cr) const;
  bool operator==(const Color& o) const { return toArgb() == o.toArgb(); }
};

namespace palette {
inline constexpr Color background = Color::argb(0xFF070B14);      // window/page background, flag box fill
inline constexpr Color fieldFill = Color::argb(0xFF0B1120);       // text fields, top of the title bar
inline constexpr Color surface = Color::argb(0xFF0E1526);         // card gradient end, secondary buttons
inline constexpr Color raisedSurface = Color::argb(0xFF131C33);   // card gradient start, message bar
inline constexpr Color border = Color::argb(0xFF1E2A4A);          // card/field outlines, dividers at 60 %
inline constexpr Color strongBorder = Color::argb(0xFF2C3C66);    // window outline at 70 %, selections
inline constexpr Color switchTrackOff = Color::argb(0xFF23304F);  // track of a switch that is off
inline constexpr Color accent = Color::argb(0xFF5B8CFF);          // primary, links, "disconnected" status
inline constexpr Color violet = Color::argb(0xFF8B5BFF);          // second gradient stop, whitelist, logo glow
inline constexpr Color magenta = Color::argb(0xFFC45BFF);         // third stop of the wordmark gradient
inline constexpr Color success = Color::argb(0xFF2FD483);         // protected, active, good ping
inline constexpr Color warning = Color::argb(0xFFE8B93C);         // connecting, medium ping, attention
inline constexpr Color danger = Color::argb(0xFFFF6B6B);          // errors, bad ping, inactive
inline constexpr Color text = Color::argb(0xFFEEF2FB);            // primary text and icons
inline constexpr Color mutedText = Color::argb(0xFF93A0BD);       // secondary text, labels, hints
inline constexpr Color dimText = Color::argb(0xFF66739A);         // tertiary text
inline constexpr Color white = Color::argb(0xFFFFFFFF);
inline constexpr Color black = Color::argb(0xFF000000);
// Drawn only, never named in CSS.
inline constexpr Color closeHover = Color::argb(0xFFE5484D);      // the window's close button under the pointer
inline constexpr Color tourDim = Color::argb(0xE6040710);         // the guided tour's veil (near-black at 90 %)

// The colours the CSS theme may name, as `@qv_accent` and so on.
struct Named {
  const char* name;
  Color color;
};
inline constexpr std::array<Named, 18> cssColors{{
    {"qv_background", background},
    {"qv_field_fill", fieldFill},
    {"qv_surface", surface},
    {"qv_raised_surface", raisedSurface},
    {"qv_border", border},
    {"qv_strong_border", strongBorder},
    {"qv_switch_track_off", switchTrackOff},
    {"qv_accent", accent},
    {"qv_violet", violet},
    {"qv_magenta", magenta},
    {"qv_success", success},
    {"qv_warning", warning},
    {"qv_danger", danger},
    {"qv_text", text},
    {"qv_muted_text", mutedText},
    {"qv_dim_text", dimText},
    {"qv_white", white},
    {"qv_black", black},
}};

// "@define-color qv_background #070B14; …" for every named colour, on one
// line, so the theme's own line numbers stay as written.
std::string cssDefinitions();
}  // namespace palette

}  // namespace quorvel
