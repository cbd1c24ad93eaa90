#pragma once
// The application's one dark look: the palette with its named roles, the
// shared gradients, text styles, the CSS theme, the application fonts and the
// location of the packed assets.
//
// Pages use roles (palette::accent, QvTheme::heading(21)), never raw numbers.
// This header stays free of gtkmm so that it is cheap to include.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kit/theme/palette.h"

typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoLayout PangoLayout;
typedef struct _GtkCssProvider GtkCssProvider;

namespace quorvel {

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
// "line:column: message", counting the first line of `css` as `firstLine`.
std::vector<std::string> loadCss(GtkCssProvider* provider, const std::string& css, int firstLine = 1);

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
