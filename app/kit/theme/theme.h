#pragma once
// The application's one dark look: the palette with its named roles, the
// shared gradients, text styles, the CSS theme, the application fonts and the
// location of the packed assets.
//
// Pages use roles (palette::accent, QvTheme::heading(21)), never raw numbers.
// This header stays free of gtkmm so that it is cheap to include.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoLayout PangoLayout;
typedef struct _GtkCssProvider GtkCssProvider;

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
  // "rgba(r,g,b,a)" for CSS.
  std::string css() const;
  void setSource(cairo_t* cr) const;
  bool operator==(const Color& o) const { return toArgb() == o.toArgb(); }
};

// The palette. Every screen draws from these values.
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
}  // namespace palette

// A linear gradient with evenly spaced stops.
struct Gradient {
  enum class Direction { leftToRight, topToBottom, topLeftToBottomRight };
  Direction direction = Direction::leftToRight;
  std::array<Color, 3> colors{};
  int count = 2;

  // A Cairo pattern spanning the rectangle in this gradient's direction
  // (the caller destroys it).
  cairo_pattern_t* pattern(double x, double y, double width, double height) const;
  // The CSS linear-gradient() form.
  std::string css() const;
};

namespace gradients {
// Accent to Violet, left to right: primary buttons.
inline constexpr Gradient accent{Gradient::Direction::leftToRight, {palette::accent, palette::violet, {}}, 2};
// Accent, Violet, Magenta, left to right: wordmark and kicker.
inline constexpr Gradient wordmark{Gradient::Direction::leftToRight, {palette::accent, palette::violet, palette::magenta}, 3};
// Raised surface to Surface, top-left to bottom-right: cards.
inline constexpr Gradient card{Gradient::Direction::topLeftToBottomRight, {palette::raisedSurface, palette::surface, {}}, 2};
}  // namespace gradients

// A text style. Sizes and letter spacing are logical pixels; line height is a
// multiple of the size (0 keeps the font's own).
struct TextStyle {
  std::string family = "Onest";
  double size = 14;
  int weight = 400;
  double letterSpacing = 0;
  double lineHeight = 0;
  Color color = palette::text;

  TextStyle withColor(Color c) const;
  TextStyle withWeight(int w) const;
  // Family, absolute size and weight (free with pango_font_description_free).
  PangoFontDescription* fontDescription() const;
  // Font, letter spacing, line height and colour as attributes for a label or
  // a layout (free with pango_attr_list_unref).
  PangoAttrList* attributes() const;
  // Applies the whole style to a layout.
  void applyTo(PangoLayout* layout) const;
};

// The application theme. CSS classes it styles: qv-root (page root),
// qv-dialog, qv-message-bar with qv-message-text, qv-surface, qv-top-bar;
// the kit's own elements add theirs (qv-glass-card, qv-gradient-button,
// qv-title-bar).
class QvTheme {
 public:
  // The application theme. The first call loads the fonts and installs the
  // CSS theme on the default screen (needs GTK to be initialised); later calls
  // return the same theme.
  static const QvTheme& dark();
  // Same as dark(), for start-up code that only needs the theme installed.
  static void apply() { dark(); }

  // Heading style: "Unbounded", weight 700, letter spacing -0.2, line height
  // 1.15, colour Text unless given.
  static TextStyle heading(double size, std::optional<Color> color = std::nullopt);
  // Body style in "Onest".
  static TextStyle body(double size, int weight = 400, Color color = palette::text);

  // Colour scheme (dark brightness).
  Color seed = palette::accent;
  Color surface = palette::background;
  Color error = palette::danger;
  Color pageBackground = palette::background;

  // Problems found while parsing the CSS theme, "line:column: message"; empty
  // when the theme loaded cleanly. Each is also logged as a warning.
  const std::vector<std::string>& cssProblems() const { return problems; }
  // Font files registered for the application alone.
  const std::vector<std::string>& fontFiles() const { return fonts; }
  // The CSS text of the theme resource.
  static std::string cssText();

 private:
  QvTheme() = default;
  void install();
  std::vector<std::string> problems;
  std::vector<std::string> fonts;
};

// Parses `css` into `provider` and returns every parse problem, as
// "line:column: message". Used for the theme and for per-widget styles.
std::vector<std::string> loadCss(GtkCssProvider* provider, const std::string& css);

// Registers every font file in `directory` as an application font with
// fontconfig (nothing is installed system-wide) and makes Pango pick them up.
// Returns the files added.
std::vector<std::string> loadApplicationFonts(const std::string& directory);

// Where the packed assets (fonts, flags) live: the "assets" folder beside the
// executable, found from the module's own file or from the executable
// (<prefix>/assets next to <prefix>/lib/libquorvel_app.so or
// <prefix>/quorvel). Empty when none is found.
const std::string& assetsDir();
// A file inside the assets folder: assetPath("flags/de.png").
std::string assetPath(const std::string& relative);

}  // namespace quorvel
