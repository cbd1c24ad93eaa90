#pragma once
// Sizes the kit and the pages share, in logical pixels. Paddings and radii of
// the CSS-styled parts are in the theme resource; these are the ones code
// lays out or draws with.
namespace quorvel {

// Inner spacing on four sides.
struct Insets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static constexpr Insets all(double v) { return {v, v, v, v}; }
  static constexpr Insets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
};

// A rounded label: fill and outline in a tint, an optional dot before the
// text.
struct PillShape {
  double radius;
  double padX, padY;
  double dot;  // diameter; 0 for none
  double gap;  // between the dot and the text
  double textSize;
  int textWeight;
  double fillOpacity, outlineOpacity;
};

namespace metrics {

// Rows of long lists (at least this tall; a taller row sets the height).
inline constexpr int serverRowHeight = 62;
inline constexpr int listRowGap = 6;

// GlassCard.
inline constexpr double cardRadius = 20;
inline constexpr Insets cardPadding = Insets::all(20);
inline constexpr double cardOutline = 1;

// GradientButton.
inline constexpr double buttonHeight = 54;
inline constexpr double buttonRadius = 14;
inline constexpr double buttonSpinner = 22;
inline constexpr double buttonSpinnerStroke = 2.4;
inline constexpr double disabledOpacity = 0.55;

// TextButton.
inline constexpr double textButtonRadius = 10;

// Pills: the title bar's status chip, the subscription's time left, a ping,
inline constexpr PillShape statusPill{20, 9, 3, 7, 6, 11.5, 700, 0.10, 0.35};
inline constexpr PillShape timeLeftPill{999, 11, 5, 0, 0, 12.5, 700, 0.12, 0.35};
inline constexpr PillShape pingPill{0, 0, 0, 8, 6, 12.5, 700, 0, 0};
// A status as a word: a console server's role or a lead's stage, a ticket's
// state.
inline constexpr PillShape tagPill{999, 10, 3, 0, 0, 11.5, 700, 0.13, 0.35};
inline constexpr PillShape ticketPill{999, 9, 3, 0, 0, 11.5, 700, 0.14, 0};

// Page layout (whole pixels: Gtk margins). A page's column keeps `pageSide`
// from the window's sides and `pageBottom` under its last card; a console
// tab's column keeps the tab insets.
inline constexpr int pageSide = 20;
inline constexpr int pageBottom = 28;
inline constexpr int tabSide = 16;
inline constexpr int tabTop = 12;
inline constexpr int tabBottom = 24;

// The guided tour.
inline constexpr double tourHoleMargin = 8;      // the anchor's box grows by this on every side
inline constexpr double tourRoundHoleSide = 150;  // a shorter side above this makes a round hole
inline constexpr double tourHoleRadius = 20;
inline constexpr double tourRingWidth = 2.5;
inline constexpr double tourCardSide = 18;      // from the window's left and right edges
inline constexpr double tourCardGap = 14;       // between the card and the hole
inline constexpr double tourCardSplit = 0.55;   // centre above this fraction of the height: card below
inline constexpr double tourCardRadius = 20;
inline constexpr Insets tourCardPadding{18, 16, 10, 8};

// The referral sheet.
inline constexpr double sheetInset = 10;
inline constexpr double sheetRadius = 24;
inline constexpr double handleWidth = 36;
inline constexpr double handleHeight = 4;

}  // namespace metrics
}  // namespace quorvel
